/*
 * Decides from environment variables which proxy, if any, a request uses. forRequest asks isExempt
 * first, and isExempt splits the no_proxy list into entries. It tests each entry with inRange when
 * the host parses as an IPv4 or IPv6 address, and with inDomain otherwise. Addresses are held as
 * network-order bytes, so a range test compares leading bits. The environment is read only through
 * the Environment callback.
 */
#include "diagnostics/ProxySetting.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include <arpa/inet.h>

namespace Vorq::ProxySetting
{
namespace
{
    // IPv4 fills the first 4 bytes and IPv6 all 16; bits() is the prefix length that means an
    // exact match.
    struct Address
    {
        int family = AF_INET;
        unsigned char bytes[16] {};
        int bits() const { return family == AF_INET ? 32 : 128; }
    };

    // Tries IPv4, then IPv6; the copy gives inet_pton the null-terminated string it needs.
    std::optional<Address> parseAddress (std::string_view text)
    {
        const std::string terminated (text);
        Address address;
        if (inet_pton (AF_INET, terminated.c_str(), address.bytes) == 1)
            return address;
        address.family = AF_INET6;
        if (inet_pton (AF_INET6, terminated.c_str(), address.bytes) == 1)
            return address;
        return std::nullopt;
    }

    // Bit i lies in byte i / 8 under mask 0x80 >> (i % 8), so bits 12 checks all of byte 0 and the
    // top four bits of byte 1.
    bool sharePrefix (const Address& a, const Address& b, int bits)
    {
        for (int i = 0; i < bits; ++i)
        {
            const auto mask = (unsigned char) (0x80u >> (i % 8));
            if ((a.bytes[i / 8] & mask) != (b.bytes[i / 8] & mask))
                return false;
        }
        return true;
    }

    bool equalsIgnoringCase (std::string_view a, std::string_view b)
    {
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                           { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
    }

    // "192.0.2.0/24": whether the address lies in that range; without bits, or
    // with bits out of range, it must be that address.
    bool inRange (const Address& address, std::string_view entry)
    {
        const auto slash = entry.find ('/');
        const auto network = parseAddress (entry.substr (0, slash));
        if (! network || network->family != address.family)
            return false;
        // A non-digit, or a value past the address's length, pins bits above that length. For
        // IPv4, "/24" builds 2 and then 24. "/99" builds 99 and is reset below to 32, an exact
        // match, as are "/0" and an empty suffix.
        int bits = 0;
        if (slash != std::string_view::npos)
            for (const char c : entry.substr (slash + 1))
                bits = c >= '0' && c <= '9' && bits <= address.bits() ? bits * 10 + (c - '0') : address.bits() + 1;
        if (bits <= 0 || bits > address.bits())
            bits = address.bits();
        return sharePrefix (address, *network, bits);
    }

    // "example.com" names example.com and www.example.com, never notexample.com.
    bool inDomain (std::string_view name, std::string_view entry)
    {
        // One dot is dropped from each end, so ".example.com." acts as "example.com"; the matched
        // tail must begin the name or follow a dot.
        if (! entry.empty() && entry.back() == '.')
            entry.remove_suffix (1);
        if (! entry.empty() && entry.front() == '.')
            entry.remove_prefix (1);
        if (entry.empty() || entry.size() > name.size())
            return false;
        const auto tail = name.substr (name.size() - entry.size());
        return equalsIgnoringCase (tail, entry) && (tail.size() == name.size() || name[name.size() - tail.size() - 1] == '.');
    }
} // namespace

bool isExempt (const std::string& host, const std::string& noProxyList)
{
    // A "*" among other entries gets no such meaning; it is compared like a name.
    if (noProxyList == "*")
        return true;

    std::string_view name (host);
    if (name.size() > 1 && name.front() == '[' && name.back() == ']')
        name = name.substr (1, name.size() - 2);
    const auto address = parseAddress (name);
    if (! address && ! name.empty() && name.back() == '.')
        name.remove_suffix (1);
    if (name.empty())
        return false;

    std::string_view rest (noProxyList);
    constexpr std::string_view separators (", \t");
    for (auto start = rest.find_first_not_of (separators); start != std::string_view::npos;
         start = rest.find_first_not_of (separators))
    {
        rest.remove_prefix (start);
        const auto entry = rest.substr (0, std::min (rest.find_first_of (separators), rest.size()));
        rest.remove_prefix (entry.size());
        if (address ? inRange (*address, entry) : inDomain (name, entry))
            return true;
    }
    return false;
}

std::string forRequest (const std::string& scheme, const std::string& host, const Environment& environment)
{
    // The lowercase name wins whenever it is set, even to an empty string.
    const char* noProxy = environment ("no_proxy");
    if (noProxy == nullptr)
        noProxy = environment ("NO_PROXY");
    if (noProxy != nullptr && isExempt (host, noProxy))
        return {};

    // For scheme "HTTPS" this reads https_proxy, HTTPS_PROXY, all_proxy and then ALL_PROXY; the
    // first one set, even to an empty string, decides.
    std::string name;
    for (const char c : scheme)
        name += (char) std::tolower ((unsigned char) c);
    name += "_proxy";
    const char* proxy = environment (name.c_str());
    // Never HTTP_PROXY: CGI programs find a request's "Proxy:" header under that name.
    if (proxy == nullptr && name != "http_proxy")
    {
        std::transform (name.begin(), name.end(), name.begin(), [] (char c) { return (char) std::toupper ((unsigned char) c); });
        proxy = environment (name.c_str());
    }
    if (proxy == nullptr)
        proxy = environment ("all_proxy");
    if (proxy == nullptr)
        proxy = environment ("ALL_PROXY");
    return proxy != nullptr ? proxy : "";
}

} // namespace Vorq::ProxySetting
