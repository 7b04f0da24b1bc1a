#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Vorq
{

// A name server that reads every query and never answers, as a dead or
// unreachable resolver does: the system resolver then waits out its time-out
// (30 s a try, 5 tries here) on every lookup.
//
// The calling thread gets a mount namespace of its own, in which
// /etc/resolv.conf names this server, /etc/nsswitch.conf asks the hosts file
// and then DNS, and the name-service cache daemon's socket is hidden; threads
// and processes it starts afterwards share that view, the rest of the process
// keeps the real files. Making the namespace needs root (CAP_SYS_ADMIN), and
// the server's port (53, the only one resolv.conf can name) too.
class DeadNameServer
{
public:
    // Null with the reason in whyNot when the namespace or the server cannot be made here.
    static std::unique_ptr<DeadNameServer> enter (juce::String& whyNot)
    {
        std::unique_ptr<DeadNameServer> server (new DeadNameServer());
        whyNot = server->start();
        if (whyNot.isNotEmpty())
            return nullptr;
        return server;
    }

    ~DeadNameServer()
    {
        if (socketFd >= 0)
            close (socketFd);
    }

    // Waits up to the bound for the next query; the name it asks for, or empty.
    juce::String waitForQuery (std::chrono::milliseconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd entry { socketFd, POLLIN, 0 };
            if (poll (&entry, 1, (int) left.count()) <= 0)
                continue;
            Query query;
            if (receive (query))
            {
                unanswered.push_back (query);
                return nameIn (query);
            }
        }
    }

    // Answers every query read, waiting and arriving within a moment with
    // "no such name": what ends a lookup stuck on this server, so that a test
    // of a hang fails instead of waiting out the resolver.
    void answerNoSuchName()
    {
        pollfd entry { socketFd, POLLIN, 0 };
        for (Query query; poll (&entry, 1, 10) > 0;)
            if (receive (query))
                unanswered.push_back (query);
        for (auto& query : unanswered)
        {
            query.packet[2] = (unsigned char) (0x80 | (query.packet[2] & 0x79)); // a response, same operation and recursion wish
            query.packet[3] = 0x80 | 3;                                          // recursion available, no such name
            std::memset (query.packet + 6, 0, 6);                                // no answer, authority or additional records
            sendto (socketFd, query.packet, query.questionEnd, 0, reinterpret_cast<sockaddr*> (&query.from), query.fromLength);
        }
        unanswered.clear();
    }

private:
    DeadNameServer() = default;

    juce::String start()
    {
        socketFd = socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Test processes run side by side: each takes an address of its own.
        std::random_device seed;
        std::mt19937 random (seed());
        int error = EADDRINUSE;
        for (int attempt = 0; attempt < 32 && error == EADDRINUSE; ++attempt)
        {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons (53);
            address.sin_addr.s_addr = htonl ((127u << 24) | (53u << 16) | (unsigned) (random() % 65534 + 1));
            error = bind (socketFd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 ? 0 : errno;
            char text[INET_ADDRSTRLEN] {};
            if (error == 0 && inet_ntop (AF_INET, &address.sin_addr, text, sizeof (text)) != nullptr)
                serverAddress = text;
        }
        if (error != 0)
            return "no name server on a loopback port 53: " + juce::String (strerror (error));

        if (unshare (CLONE_NEWNS) != 0)
            return "no mount namespace of its own: " + juce::String (strerror (errno));
        // Nothing mounted here may reach the rest of the system.
        if (mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "mounts cannot be made private: " + juce::String (strerror (errno));

        // Its files stay mounted once the folder is gone.
        const auto folder = juce::File::createTempFile ("vorq-dead-resolver");
        if (! folder.createDirectory())
            return "no temporary folder";
        const auto why = replaceFiles (folder);
        folder.deleteRecursively();
        return why;
    }

    juce::String replaceFiles (const juce::File& folder)
    {
        const auto resolvConf = folder.getChildFile ("resolv.conf");
        resolvConf.replaceWithText ("nameserver " + serverAddress + "\noptions timeout:30 attempts:5\n", false, false, "\n");
        if (auto why = replace ("/etc/resolv.conf", resolvConf); why.isNotEmpty())
            return why;

        const juce::File nsswitch ("/etc/nsswitch.conf");
        if (nsswitch.existsAsFile())
        {
            juce::StringArray lines;
            lines.addLines (nsswitch.loadFileAsString());
            for (auto& line : lines)
                if (line.trimStart().startsWith ("hosts:"))
                    line = "hosts: files dns";
            const auto ours = folder.getChildFile ("nsswitch.conf");
            ours.replaceWithText (lines.joinIntoString ("\n") + "\n", false, false, "\n");
            if (auto why = replace (nsswitch.getFullPathName(), ours); why.isNotEmpty())
                return why;
        }

        // A cache daemon would answer in the resolver's place.
        for (const char* cacheSocket : { "/run/nscd/socket", "/var/run/nscd/socket" })
            if (juce::File (cacheSocket).exists())
            {
                const auto empty = folder.getChildFile ("no-cache");
                empty.create();
                if (auto why = replace (cacheSocket, empty); why.isNotEmpty())
                    return why;
            }
        return {};
    }

    static juce::String replace (const juce::String& path, const juce::File& with)
    {
        if (mount (with.getFullPathName().toRawUTF8(), path.toRawUTF8(), nullptr, MS_BIND, nullptr) != 0)
            return path + " cannot be replaced: " + juce::String (strerror (errno));
        return {};
    }

    struct Query
    {
        unsigned char packet[512];
        std::size_t questionEnd = 0;     // offset just past the question
        sockaddr_storage from {};
        socklen_t fromLength = sizeof (sockaddr_storage);
    };

    // Reads one datagram; false when it is no query with a question.
    bool receive (Query& query) const
    {
        query.fromLength = sizeof (query.from);
        const auto got = recvfrom (socketFd, query.packet, sizeof (query.packet), 0,
                                   reinterpret_cast<sockaddr*> (&query.from), &query.fromLength);
        std::size_t at = 12;
        while (got > 0 && at < (std::size_t) got && query.packet[at] != 0)
            at += 1u + query.packet[at];
        query.questionEnd = got > 0 && at + 5 <= (std::size_t) got ? at + 5 : 0;
        return query.questionEnd != 0;
    }

    static juce::String nameIn (const Query& query)
    {
        std::string name;
        for (std::size_t at = 12; query.packet[at] != 0; at += 1u + query.packet[at])
            name.append (name.empty() ? "" : ".").append (reinterpret_cast<const char*> (query.packet + at + 1), query.packet[at]);
        return juce::String (name);
    }

    int socketFd = -1;
    std::vector<Query> unanswered;
    juce::String serverAddress;
};

// Runs body on a thread of its own whose name lookups, and those of the
// threads and processes it starts, go to a dead name server; the namespace
// ends with the thread. False, with the reason, when none can be made here.
inline bool withDeadNameServer (const std::function<void (DeadNameServer&)>& body, juce::String& whyNot)
{
    bool made = false;
    std::thread ([&]
    {
        if (auto server = DeadNameServer::enter (whyNot))
        {
            made = true;
            body (*server);
        }
    }).join();
    return made;
}

} // namespace Vorq
