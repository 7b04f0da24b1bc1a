#pragma once

#include <clocale>
#include <string>

namespace VorqTest
{

// The process locale for a scope, and the one before it restored after. Hosts built on GTK call
// setlocale (LC_ALL, ""), and JUCE's character classes (letters, spaces, case) follow the locale.
class ScopedLocale
{
public:
    explicit ScopedLocale (const char* name) : previous (std::setlocale (LC_ALL, nullptr))
    {
        applied = std::setlocale (LC_ALL, name) != nullptr;
    }

    ~ScopedLocale() { std::setlocale (LC_ALL, previous.c_str()); }

    ScopedLocale (const ScopedLocale&) = delete;
    ScopedLocale& operator= (const ScopedLocale&) = delete;

    bool wasApplied() const noexcept { return applied; }

private:
    std::string previous;
    bool applied = false;
};

// The locales a reader of outside text is tried in: the C locale a plain process starts in and
// the UTF-8 one a GTK host sets.
inline constexpr const char* readerLocales[] { "C", "C.UTF-8" };

} // namespace VorqTest
