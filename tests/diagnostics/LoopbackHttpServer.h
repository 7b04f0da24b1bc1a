/*
 * The constructor binds to a free loopback port and starts a worker thread that accepts
 * connections and handles each fully, reading headers and body, recording the request, then
 * answering. The test thread reads the records and changes holding or location while the worker
 * runs, all under one mutex, and a condition variable wakes the worker when holding ends. The
 * destructor sets stopping and wakes that wait; every socket wait polls in 50 ms steps and
 * rechecks stopping, so the worker leaves before join and the listener is closed only after it has
 * gone.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Vorq::DiagnosticsTest
{

// A one-connection-at-a-time HTTP server on 127.0.0.1 that records every
// request and answers with a fixed status, or never answers (hang). Held, it
// records requests at once but answers only once released: a slow service.
// Its answers may name another address (a redirect's "Location").
class LoopbackHttpServer
{
public:
    struct Request
    {
        juce::String method, path, body;
        juce::StringArray headerLines;
    };

    // Zero is never sent as a status; it makes handle keep the connection open without answering.
    static constexpr int hang = 0;

    explicit LoopbackHttpServer (int statusToAnswer) : status (statusToAnswer)
    {
        listener = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, which getsockname then reads back for
        // baseUrl.
        address.sin_port = 0;
        bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        listen (listener, 64);
        socklen_t length = sizeof (address);
        getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length);
        port = ntohs (address.sin_port);
        // Started last, so serve sees the listener already set up.
        worker = std::thread ([this] { serve(); });
    }

    ~LoopbackHttpServer()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Set under the lock so the worker cannot check its wait condition, miss the change
            // and then sleep through the notify.
            stopping = true;
        }
        answersReleased.notify_all();
        worker.join();
        close (listener);
    }

    juce::String baseUrl() const { return "http://127.0.0.1:" + juce::String (port); }

    // Returns a copy, so the caller can read it while the worker keeps appending.
    std::vector<Request> requests() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return received;
    }

    // Every answer given after this call carries the Location header, including answers to held
    // requests released later.
    void answerWithLocation (const juce::String& address)
    {
        const std::lock_guard<std::mutex> guard (lock);
        location = address;
    }

    void holdAnswers()
    {
        const std::lock_guard<std::mutex> guard (lock);
        holding = true;
    }

    void releaseAnswers()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            holding = false;
        }
        answersReleased.notify_all();
    }

    // A port on which nothing listens: connections to it are refused.
    static juce::String refusingBaseUrl()
    {
        // Binding to port 0 and closing the socket at once yields a port number on which nothing
        // listens.
        const int probe = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        socklen_t length = sizeof (address);
        getsockname (probe, reinterpret_cast<sockaddr*> (&address), &length);
        close (probe);
        return "http://127.0.0.1:" + juce::String (ntohs (address.sin_port));
    }

private:
    // Waits up to 50 ms for the socket; false when the server is stopping or the wait failed.
    bool readable (int fd) const
    {
        // stopping is atomic and read without the lock; the 50 ms poll bounds how long a stop goes
        // unnoticed.
        while (! stopping)
        {
            pollfd entry { fd, POLLIN, 0 };
            const int ready = poll (&entry, 1, 50);
            if (ready > 0)
                return true;
            if (ready < 0)
                return false;
        }
        return false;
    }

    void serve()
    {
        while (readable (listener))
        {
            // A failed accept is skipped and the loop goes back to polling.
            const int connection = accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0)
            {
                handle (connection);
                close (connection);
            }
        }
    }

    void handle (int connection)
    {
        std::string data;
        // Appends up to 4096 bytes; false on stop, a poll error, a receive error or the peer
        // closing.
        const auto receive = [&]
        {
            char chunk[4096];
            if (! readable (connection))
                return false;
            const auto got = recv (connection, chunk, sizeof (chunk), 0);
            if (got <= 0)
                return false;
            data.append (chunk, (std::size_t) got);
            return true;
        };
        const auto sendText = [connection] (const std::string& text)
        {
            // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE in the test
            // process; failures are ignored.
            send (connection, text.data(), text.size(), MSG_NOSIGNAL);
        };

        std::size_t headerEnd;
        // A connection that closes before the blank line ending the headers is dropped without
        // being recorded.
        while ((headerEnd = data.find ("\r\n\r\n")) == std::string::npos)
            if (! receive())
                return;

        Request request;
        request.headerLines = juce::StringArray::fromLines (juce::String (data.substr (0, headerEnd)));
        // The request line such as "POST /path HTTP/1.1" gives the method and path; it is then
        // removed so only header lines remain.
        const auto requestLine = juce::StringArray::fromTokens (request.headerLines[0], " ", "");
        request.method = requestLine[0];
        request.path = requestLine[1];
        request.headerLines.remove (0);

        std::size_t contentLength = 0;
        bool expectsContinue = false;
        for (const auto& line : request.headerLines)
        {
            // Names are lowercased so any capitalisation of Content-Length or Expect matches; with
            // no Content-Length the body is empty.
            const auto name = line.upToFirstOccurrenceOf (":", false, false).trim().toLowerCase();
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
            if (name == "content-length")
                contentLength = (std::size_t) value.getLargeIntValue();
            if (name == "expect" && value.equalsIgnoreCase ("100-continue"))
                expectsContinue = true;
        }
        // Clients that send Expect: 100-continue wait for this before sending the body.
        if (expectsContinue)
            sendText ("HTTP/1.1 100 Continue\r\n\r\n");

        // The body begins after the four bytes of CRLFCRLF: with headerEnd 100 and a length of 10,
        // 114 bytes are needed.
        const auto bodyStart = headerEnd + 4;
        while (data.size() < bodyStart + contentLength)
            if (! receive())
                return;
        request.body = juce::String::fromUTF8 (data.data() + bodyStart, (int) contentLength);

        std::string locationLine;
        {
            std::unique_lock<std::mutex> guard (lock);
            // The request is recorded before waiting, so a held server still shows it at once;
            // location is read after the wait, so a change made while held applies.
            received.push_back (request);
            answersReleased.wait (guard, [this] { return ! holding || stopping; });
            if (location.isNotEmpty())
                locationLine = "Location: " + location.toStdString() + "\r\n";
        }

        // Reads until the client gives up or the server stops, so the client sees no answer at
        // all.
        if (status == hang)
        {
            // Hold the connection until the client gives up or the server stops.
            while (receive())
            {
            }
            return;
        }
        // Content-Length 0 and Connection: close tell the client no body follows and the
        // connection ends here.
        sendText ("HTTP/1.1 " + std::to_string (status) + " Status\r\n" + locationLine
                  + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    }

    const int status;
    int listener = -1;
    int port = 0;
    // Atomic because readable reads it outside the lock.
    std::atomic<bool> stopping { false };
    // Mutable so the const requests() can lock it.
    mutable std::mutex lock;
    std::condition_variable answersReleased;
    bool holding = false;
    juce::String location;
    std::vector<Request> received;
    std::thread worker;
};

} // namespace Vorq::DiagnosticsTest
