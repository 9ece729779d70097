// Where the launcher window places its controls (client pixels), and the sizes of their
// pictures. The background is painted to suit exactly this layout.
#pragma once

#include <QRect>

namespace tavrune::skin {

inline constexpr QSize kWindowSize{1092, 704};

inline constexpr QRect kNewsPanel{34, 86, 1024, 504};
inline constexpr QRect kCloseBtn{1014, 46, 28, 28};
inline constexpr QRect kMinBtn{980, 46, 28, 28};
inline constexpr QRect kWebsiteBtn{150, 46, 121, 28};
inline constexpr QRect kAccountBtn{271, 46, 126, 28};
inline constexpr QRect kDiscordBtn{397, 46, 129, 28};
inline constexpr QRect kShopBtn{526, 46, 104, 28};
inline constexpr QRect kFullCheckBtn{50, 607, 150, 47};
inline constexpr QRect kStartBtn{642, 607, 200, 47};
inline constexpr QRect kStartBtn2{842, 607, 200, 47};
inline constexpr QRect kDownloadStatus{210, 608, 196, 14};
inline constexpr QRect kSpeedStatus{572, 608, 66, 14};
inline constexpr QRect kTotalProgress{207, 629, 428, 3};
inline constexpr QRect kStatusLabel{204, 639, 437, 14};
inline constexpr QSize kFileProgressSize{661, 18};
inline constexpr QSize kPeakSize{15, 18};
inline constexpr QSize kFlagSize{19, 12};

// The stone plate of the window inside its shadow margin.
inline constexpr QRect kPlate{10, 8, 1072, 680};
// The parchment plate that carries the status labels and the total progress bar.
inline constexpr QRect kStatusPlate{199, 603, 443, 55};

}  // namespace tavrune::skin
