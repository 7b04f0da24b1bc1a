#include "platform/StopSignal.h"

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Vorq::Platform
{

StopSignal::StopSignal() : fd (eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal()
{
    if (fd >= 0)
        close (fd);
}

void StopSignal::raise() noexcept
{
    if (raised.exchange (true))
        return;
    // Never read back: the count stays above zero, the descriptor readable.
    const std::uint64_t one = 1;
    if (fd >= 0)
    {
        [[maybe_unused]] const auto written = write (fd, &one, sizeof (one));
    }
}

} // namespace Vorq::Platform
