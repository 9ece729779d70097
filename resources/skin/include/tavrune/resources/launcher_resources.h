// Qt resource paths of the launcher window's embedded resources (library
// tavrune_launcher_resources): the image pack, the font and the pictures of the controls.
#pragma once

namespace tavrune::resources {

// The image pack (resource 1): background -1, big buttons 50-58 and 150-158.
inline constexpr const char* kImagePack = ":/rcdata/1";
// "Inter Medium", the resource named INTER.
inline constexpr const char* kInterFont = ":/rcdata/INTER";

// Pictures the form assigns to its controls.
inline constexpr const char* kCloseNormal = ":/skin/close_normal.png";  // 28 x 28 RGBA
inline constexpr const char* kCloseHover = ":/skin/close_hover.png";
inline constexpr const char* kMinimiseNormal = ":/skin/minimise_normal.png";  // 28 x 28 RGBA
inline constexpr const char* kMinimiseHover = ":/skin/minimise_hover.png";
inline constexpr const char* kWebsiteNormal = ":/skin/website_normal.png";  // 121 x 28 RGBA
inline constexpr const char* kWebsiteHover = ":/skin/website_hover.png";
inline constexpr const char* kAccountNormal = ":/skin/account_normal.png";  // 126 x 28 RGBA
inline constexpr const char* kAccountHover = ":/skin/account_hover.png";
inline constexpr const char* kCommunityNormal = ":/skin/community_normal.png";  // 129 x 28 RGBA
inline constexpr const char* kCommunityHover = ":/skin/community_hover.png";
inline constexpr const char* kShopNormal = ":/skin/shop_normal.png";  // 104 x 28 RGBA
inline constexpr const char* kShopHover = ":/skin/shop_hover.png";
inline constexpr const char* kFileProgressBackground =
    ":/skin/file_progress_background.png";                                         // 661 x 18 RGB
inline constexpr const char* kFileProgressBar = ":/skin/file_progress_bar.png";    // 661 x 18 RGB
inline constexpr const char* kFileProgressPeak = ":/skin/file_progress_peak.png";  // 15 x 18 RGBA
inline constexpr const char* kTotalProgressBackground =
    ":/skin/total_progress_background.png";                                        // 428 x 3 RGB
inline constexpr const char* kTotalProgressBar = ":/skin/total_progress_bar.png";  // 428 x 3 RGB
inline constexpr const char* kFlagEnglish = ":/skin/flag_en.png";  // 19 x 12 palette
inline constexpr const char* kFlagArabic = ":/skin/flag_ar.png";   // 19 x 12 palette
// The launcher's own icon (window icon, desktop launcher file).
inline constexpr const char* kAppIcon = ":/skin/app_icon.png";  // 256 x 256 RGBA

// Registers the resources with Qt. Linking the library is enough for executables; call this
// only from code that cannot rely on static initialisation (harmless to call twice).
void InitLauncherResources();

}  // namespace tavrune::resources
