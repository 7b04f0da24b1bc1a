#include "WindowTestSupport.h"

namespace
{

using namespace VorqGuiTest;

// A state restored into the open window resizes it, within the editor's limits
// as when the window opens, and the clamped size is what the next save keeps.
TEST_F (PluginWindowTest, RestoredSizesStayWithinTheLimitsOfTheOpenWindow)
{
    window = std::make_unique<VorqHost::PluginWindow> (hosted->instance());
    auto* editor = window->getEditor();
    ASSERT_NE (editor, nullptr);

    struct Case { int width, height, expectedWidth, expectedHeight; };
    const Case cases[] = {
        { 5000, 3000, 4096, 3000 },
        { 1200, 9000, 1200, 4096 },
        { 1100, 700, 1100, 700 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        const auto saved = hosted->getState();
        auto xml = VorqHost::moduleXmlOf (saved);
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("editorWidth", c.width);
        xml->setAttribute ("editorHeight", c.height);
        hosted->setState (VorqHost::withModuleXml (saved, *xml));

        // The host learns the plug-in's new size through its frame, perhaps later.
        const auto settled = [&]
        {
            return editor->getWidth() == c.expectedWidth && editor->getHeight() == c.expectedHeight;
        };
        runUntil (settled, 10000);
        EXPECT_EQ (editor->getWidth(), c.expectedWidth);
        EXPECT_EQ (editor->getHeight(), c.expectedHeight);

        const auto stored = VorqHost::moduleXmlOf (hosted->getState());
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->getIntAttribute ("editorWidth"), c.expectedWidth);
        EXPECT_EQ (stored->getIntAttribute ("editorHeight"), c.expectedHeight);
    }
}

} // namespace
