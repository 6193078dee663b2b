// The main of every test program: an offscreen application with the built resource library as
// the module's resource context, as the module has it after loading.
#include "tests/support/TestSupport.h"

#include "platform/ui/ResourceContext.h"
#include "platform/ui/ResourceLibrary.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each test starts as a user who never sent anything: a configuration folder of its own, so
// the choices one test sends with are not those another test finds.
class FreshConfigurationPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        m_pFolder = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_pFolder->path()));
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_pFolder.reset(); }

private:
    std::unique_ptr<QTemporaryDir> m_pFolder;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshConfigurationPerTest);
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
