#include "WindowTestSupport.h"

#include "BoundedChild.h"

#include <cstdlib>

// Headless scanners and validators load the module, ask for its editor (which
// makes one and releases it at once) and destroy the instance, with which the
// module shuts down and is closed; then they go on with their own work. Whatever the module started
// in the host must have ended by then: a thread left running in code that was
// unmapped kills the host a moment later.
namespace
{

using namespace VorqGuiTest;

// Each child is a fresh host, as a scanner starts one per module; it loads and
// unloads the module twice, so a second load follows an unload too.
TEST (HeadlessHost, UnloadingAfterAnEditorWithoutADisplayLeavesTheHostRunning)
{
    ASSERT_EQ (getenv ("DISPLAY"), nullptr) << "this check runs without DISPLAY";
    const auto bundle = environmentFolder ("VORQ_BUNDLE").getFullPathName();
    const auto host = environmentFolder ("VORQ_HOST_TOOL").getFullPathName();
    for (int run = 0; run < 3; ++run)
    {
        const auto ending = Vorq::BoundedChild::run ({ host, "scan", bundle, "--times", "2", "--stay", "1" },
                                                     std::chrono::seconds (60));
        EXPECT_TRUE (ending.clean()) << "host " << run + 1 << " " << ending.describe() << ":\n" << ending.output;
    }
}

} // namespace
