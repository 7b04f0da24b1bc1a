#include "presets/PublishedPreset.h"

namespace Vorq
{

PublishedPreset::PublishedPreset (std::atomic<const Preset*>& t, PresetReadGate& g) noexcept
    : target (t), gate (g)
{
}

PublishedPreset::~PublishedPreset()
{
    // Only ours to clear: somebody else may have pointed the target elsewhere.
    if (current != nullptr)
    {
        const Preset* expected = current.get();
        target.compare_exchange_strong (expected, nullptr);
    }
}

void PublishedPreset::publish (const Preset& preset)
{
    replaceWith (std::make_unique<const Preset> (preset));
}

void PublishedPreset::withdraw()
{
    replaceWith (nullptr);
}

void PublishedPreset::replaceWith (std::unique_ptr<const Preset> next)
{
    target.store (next.get());
    gate.waitForReaders();
    // No reader can reach the previous copy any more: free it here, on this thread.
    current = std::move (next);
}

} // namespace Vorq
