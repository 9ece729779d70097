#include "tavrune/resources/launcher_resources.h"

#include <QtCore/qglobal.h>

// Defined by rcc for the resource file "launcher_resources"; outside any namespace.
static void InitResourcesOnce() { Q_INIT_RESOURCE(launcher_resources); }

namespace tavrune::resources {

void InitLauncherResources() { InitResourcesOnce(); }

}  // namespace tavrune::resources
