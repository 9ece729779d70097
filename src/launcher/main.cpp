// tavrune-launcher: the launcher window. Builds the background layer (MainForm), then the
// foreground with the controls (MainFormFG), and runs until MainForm closes.
#include <unistd.h>

#include <QApplication>
#include <exception>
#include <memory>

#include "launcher_resources.h"
#include "main_form.h"
#include "window_sink.h"

namespace {

using tavrune::TMainForm;

// The creation sequence of one window; an error that escapes it is shown and the window
// stays as far as it got.
void RunFormCreate(TMainForm& form) {
    try {
        form.FormCreate();
    } catch (const std::exception& error) {
        tavrune::WindowSink::ShowErrorBox(QString::fromStdString(error.what()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    tavrune::PrepareWindowProcess();
    QApplication application(argc, argv);
    // The desktop entry (taskbar progress, launcher file) that this program belongs to.
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrune-launcher"));
    // The manifest's paths are relative to the launcher's folder, whatever folder the
    // launcher was started from.
    std::error_code ignored;
    std::filesystem::current_path(tavrune::LauncherExecutable().parent_path(), ignored);

    std::unique_ptr<TMainForm> background;
    std::unique_ptr<TMainForm> foreground;
    try {
        background = std::make_unique<TMainForm>(TMainForm::Layer::Background);
        tavrune::MainForm = background.get();
        RunFormCreate(*background);
        background->CentreOnScreen();
        background->show();

        foreground = std::make_unique<TMainForm>(TMainForm::Layer::Foreground, background.get());
        tavrune::MainFormFG = foreground.get();
        RunFormCreate(*foreground);
        foreground->CentreOnScreen();
        foreground->show();

        QApplication::exec();
    } catch (const std::exception& error) {
        tavrune::WindowSink::ShowErrorBox(QString::fromStdString(error.what()));
    } catch (...) {
        tavrune::WindowSink::ShowErrorBox(QString());
    }
    foreground.reset();
    background.reset();
    return 0;
}
