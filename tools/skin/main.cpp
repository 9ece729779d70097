// tavrune-skin: paints the launcher's skin into PNG files, writes the image pack's manifest
// and renders previews of the whole window. Run by the build under QT_QPA_PLATFORM=offscreen.
//   tavrune-skin OUTDIR --captions FILE --title-font FILE --ui-font FILE --label-font FILE
//                --arabic-font FILE
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <iostream>

#include "layout.h"
#include "preview.h"
#include "skin_art.h"

using namespace tavrune::skin;

namespace {

// Carries the message main prints before exiting with status 1.
class SkinError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Registers the font file with Qt and returns its first family name, the name later used to select
// it. A file Qt cannot load, or one that names no family, throws.
QString RegisterFont(const QString& path) {
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families =
        id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        throw SkinError("cannot load the font " + path.toStdString());
    }
    return families.front();
}

// Anything but a JSON object at the top level, including a parse failure, throws with the parser's
// message.
QJsonObject ReadCaptions(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw SkinError("cannot open " + path.toStdString());
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject()) {
        throw SkinError(path.toStdString() + ": " + error.errorString().toStdString());
    }
    return document.object();
}

// A missing key, a non-string value and an empty string all read as empty here and are refused
// alike.
QString Required(const QJsonObject& object, const char* key) {
    const QString value = object.value(key).toString();
    if (value.isEmpty()) {
        throw SkinError(std::string("captions: \"") + key + "\" is missing");
    }
    return value;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failure never
// leaves a half-written PNG.
void Save(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        throw SkinError("cannot write " + path.toStdString());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The Qt application has to exist before fonts are registered or images are painted.
    QGuiApplication app(argc, argv);
    try {
        const QStringList args = app.arguments();
        QMap<QString, QString> options;
        QString outDir;
        for (int i = 1; i < args.size(); ++i) {
            // Every "--name" that has a following argument takes it as its value, with a repeated
            // option keeping the last one; a final "--name" with nothing after it is taken as the
            // output folder or refused.
            if (args[i].startsWith("--") && i + 1 < args.size()) {
                options[args[i].mid(2)] = args[i + 1];
                ++i;
            } else if (outDir.isEmpty()) {
                outDir = args[i];
            } else {
                throw SkinError("unexpected argument " + args[i].toStdString());
            }
        }
        for (const char* key : {"captions", "title-font", "ui-font", "label-font", "arabic-font"}) {
            // An empty OUTDIR fails on the first key, so its message names --captions.
            if (!options.contains(key) || outDir.isEmpty()) {
                throw SkinError(std::string("usage: tavrune-skin OUTDIR --captions FILE "
                                            "--title-font FILE --ui-font FILE --label-font FILE "
                                            "--arabic-font FILE (missing --") +
                                key + ")");
            }
        }
        // The families are passed in the order title, UI, label, Arabic.
        const Fonts fonts{RegisterFont(options["title-font"]), RegisterFont(options["ui-font"]),
                          RegisterFont(options["label-font"]),
                          RegisterFont(options["arabic-font"])};
        const QJsonObject captions = ReadCaptions(options["captions"]);

        QMap<QString, QImage> pictures;
        QString manifest = "# Image pack of the launcher: id file (written by tavrune-skin)\n";
        // add stores the picture under its file name and, when a pack id is given, appends the
        // manifest line "ID NAME".
        auto add = [&](const QString& name, const QImage& image, std::optional<int> packId) {
            pictures[name] = image;
            if (packId) manifest += QStringLiteral("%1 %2\n").arg(*packId).arg(name);
        };

        // The background is listed in the manifest with id -1.
        add("background.png", RenderBackground(fonts), -1);
        for (const QJsonValue& value : captions.value("languages").toArray()) {
            const QJsonObject language = value.toObject();
            // base must be present and non-negative; toInt(-1) maps a missing or non-integer value
            // to -1, which is refused below.
            const int base = language.value("base").toInt(-1);
            const QString suffix = Required(language, "suffix");
            // A language without "arabic" counts as not Arabic.
            const bool arabic = language.value("arabic").toBool();
            if (base < 0) throw SkinError("captions: a language lacks its \"base\"");
            struct Button {
                BigButton kind;
                const char* key;
                const char* file;
                int ids[3];
            };
            // Pack ids per look (disabled, normal, hover), relative to the language's base.
            const Button buttons[] = {
                {BigButton::FullCheck, "fullCheck", "fullcheck", {50, 51, 52}},
                {BigButton::Start2, "start2", "start2", {53, 55, 57}},
                {BigButton::Start, "start", "start", {54, 56, 58}}};
            const std::pair<Look, const char*> looks[] = {
                {Look::Disabled, "disabled"}, {Look::Normal, "normal"}, {Look::Hover, "hover"}};
            // Button pictures bypass add so that their lines can be sorted by id first. With base
            // 100 the manifest gets 150 to 152 for the full check, then 153 start2 disabled, 154
            // start disabled, 155 start2 normal and so on up to 158.
            std::vector<std::pair<int, QString>> ordered;
            for (const auto& button : buttons) {
                const QString caption = Required(language, button.key);
                for (int i = 0; i < 3; ++i) {
                    const QString name =
                        QStringLiteral("%1_%2_%3.png").arg(button.file, suffix, looks[i].second);
                    pictures[name] =
                        RenderBigButton(button.kind, looks[i].first, caption, arabic, fonts);
                    ordered.emplace_back(base + button.ids[i], name);
                }
            }
            std::sort(ordered.begin(), ordered.end());
            for (const auto& [id, name] : ordered)
                manifest += QStringLiteral("%1 %2\n").arg(id).arg(name);
        }

        const QJsonObject links = captions.value("links").toObject();
        // Widths come from the layout rectangles, so each picture fits its control exactly.
        const std::pair<const char*, int> linkButtons[] = {{"website", kWebsiteBtn.width()},
                                                           {"account", kAccountBtn.width()},
                                                           {"community", kDiscordBtn.width()},
                                                           {"shop", kShopBtn.width()}};
        for (const auto& [key, width] : linkButtons) {
            const QString caption = Required(links, key);
            // Passing {} gives no pack id, so these pictures get no manifest line.
            add(QStringLiteral("%1_normal.png").arg(key),
                RenderNavButton(width, caption, false, fonts), {});
            add(QStringLiteral("%1_hover.png").arg(key),
                RenderNavButton(width, caption, true, fonts), {});
        }
        add("close_normal.png", RenderRoundButton(RoundIcon::Close, false), {});
        add("close_hover.png", RenderRoundButton(RoundIcon::Close, true), {});
        add("minimise_normal.png", RenderRoundButton(RoundIcon::Minimise, false), {});
        add("minimise_hover.png", RenderRoundButton(RoundIcon::Minimise, true), {});
        add("file_progress_background.png", RenderFileProgressBackground(), {});
        add("file_progress_bar.png", RenderFileProgressBar(), {});
        add("file_progress_peak.png", RenderFileProgressPeak(), {});
        add("total_progress_background.png", RenderTotalProgressBackground(), {});
        add("total_progress_bar.png", RenderTotalProgressBar(), {});
        add("app_icon.png", RenderAppIcon(fonts), {});
        add("flag_en.png", RenderFlagEnglish(), {});
        add("flag_ar.png", RenderFlagArabic(fonts), {});

        // QMap iterates in key order, so files are written alphabetically; the manifest is written
        // only after every picture has been saved.
        for (auto it = pictures.begin(); it != pictures.end(); ++it) {
            Save(it.value(), outDir + "/" + it.key());
        }
        QSaveFile manifestFile(outDir + "/pack.manifest");
        // A failed open, a write error (negative count) or a failed commit throws and leaves any
        // earlier manifest in place.
        if (!manifestFile.open(QIODevice::WriteOnly) || manifestFile.write(manifest.toUtf8()) < 0 ||
            !manifestFile.commit()) {
            throw SkinError("cannot write the pack manifest");
        }

        // Review pictures: never part of the launcher.
        const QJsonObject samples = captions.value("previewTexts").toObject();
        // Previews pick their pictures from the map by file name, here those with the "en" and
        // "ar" suffixes; a preview text missing from previewTexts arrives as an empty string.
        Save(RenderPreview(pictures,
                           {"start_en_hover.png", "start2_en_normal.png", "fullcheck_en_normal.png",
                            "", 100, "", "", samples.value("readyEn").toString()},
                           fonts),
             outDir + "/preview_en_ready.png");
        // Kept in a variable because the close-ups below are cut from this preview.
        const QImage downloading = RenderPreview(
            pictures,
            {"start_en_disabled.png", "start2_en_disabled.png", "fullcheck_en_disabled.png",
             "website", 62, samples.value("sizeEn").toString(), samples.value("speedEn").toString(),
             samples.value("downloadingEn").toString()},
            fonts);
        Save(downloading, outDir + "/preview_en_downloading.png");
        // Close-ups at twice the size, pixel for pixel, to judge edges and text.
        auto detail = [&](const QImage& preview, QRect area, const QString& name) {
            const QImage part = preview.copy(area);
            // FastTransformation copies each pixel into a 2 by 2 block instead of smoothing, which
            // keeps edges as they were.
            Save(part.scaled(part.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation),
                 outDir + "/" + name);
        };
        detail(downloading, QRect(40, 596, 580, 120), "detail_footer_left.png");
        detail(downloading, QRect(600, 596, 532, 120), "detail_footer_right.png");
        detail(downloading, QRect(40, 40, 700, 100), "detail_header.png");
        Save(RenderPreview(pictures,
                           {"start_ar_normal.png", "start2_ar_hover.png", "fullcheck_ar_normal.png",
                            "close", 100, "", "", samples.value("readyAr").toString()},
                           fonts),
             outDir + "/preview_ar_ready.png");
        // The contact sheet is rendered from the full picture map.
        Save(RenderContactSheet(pictures, fonts), outDir + "/contact_sheet.png");
    } catch (const std::exception& error) {
        // Every std::exception ends here, SkinError included, and gives status 1.
        std::cerr << "tavrune-skin: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
