// The main of every test program: an offscreen application with the built resource library as
// the module's resource context, as the module has it after loading.
#include "support/TestSupport.h"

#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceLibrary.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    platform::ResourceLibrary resources;
    if (!resources.Load(testing_support::BuiltResourceLibrary())) {
        fprintf(stderr, "cannot load %s\n", qPrintable(testing_support::BuiltResourceLibrary()));
        return 1;
    }
    platform::ResourceContext::SetModuleLibrary(&resources);
    const int result = RUN_ALL_TESTS();
    platform::ResourceContext::SetModuleLibrary(nullptr);
    return result;
}
