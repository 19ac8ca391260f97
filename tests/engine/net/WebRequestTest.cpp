/*
 * Sends real HTTP requests to a server on the local machine and checks results, errors and
 * streamed delivery. Handlers run on server threads and can be held at a gate, which lets a test
 * act while a transfer is known to be half done. The client passes its progress to a main-thread
 * queue, so a request moves on only while the test drains that queue. SetUp starts the server and
 * makes the queue current before a test sends anything; TearDown releases the gates, then the
 * client, then the server.
 */
#include "platform/engine/net/WebRequest.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/engine/core/Log.h"
#include "platform/engine/net/Network.h"
#include "platform/engine/net/WebClient.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Pump.h"

namespace Vantor::Engine {
namespace {

using Vantor::Testing::HttpRequest;
using Vantor::Testing::HttpResponse;
using Vantor::Testing::HttpSink;
using Vantor::Testing::LoopbackServer;
using Vantor::Testing::PumpUntil;

// Lets a handler hold its answer until the test releases it, with a bound so that server
// shutdown never hangs.
class Gate {
  public:
    // The condition is checked before sleeping, so a gate opened earlier lets the caller straight
    // through, and a spurious wake-up does not. After five seconds the call returns even if the
    // gate is still shut.
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_open; });
    }
    // A gate cannot be shut again: once opened, later calls to Wait return at once.
    void Open() {
        {
            // The lock ends before the notification, so a woken thread can take the mutex right
            // away.
            const std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Reads in binary mode so that the byte count matches the file on each platform. A file that
// cannot be opened gives an empty string, not an error.
std::string Sample(const char* name) {
    std::ifstream in(std::string(VANTOR_CONTENT_DIR) + "/media/samples/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Repeats the alphabet, so a lost or shifted block changes the text. Index 26 is 'a' again, and
// index 1000 is 'm', because 1000 % 26 is 12.
std::string Pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

class WebRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& http = m_server;
        http.Get("/echo-headers", [](const HttpRequest& req, HttpResponse& res) {
            res.SetHeader("X-Answer", "42");
            res.SetContent("token=" + req.Header("X-Token") + " agent=" + req.Header("User-Agent"),
                           "text/plain");
        });
        http.Get("/missing", [](const HttpRequest&, HttpResponse& res) {
            res.status = 404;
            res.SetContent("{\"error\":\"no such file\"}", "application/json");
        });
        http.Get("/slow", [this](const HttpRequest&, HttpResponse& res) {
            // Keeps a server thread occupied until the test opens the gate or the gate's own limit
            // runs out.
            m_slowGate.Wait();
            res.SetContent("late", "text/plain");
        });
        http.Get("/big", [](const HttpRequest&, HttpResponse& res) {
            // The handler knows nothing of ranges and offers the whole body; cutting it down for a
            // Range header is left to the server.
            res.SetContent(Pattern(k_bigSize), "application/octet-stream");
        });
        http.Get("/stream", [this](const HttpRequest&, HttpResponse& res) {
            // Declared length, sent in pieces with a pause the test controls.
            res.SetContentProvider(k_bigSize, "application/octet-stream",
                                   [this](size_t offset, size_t, HttpSink& sink) {
                                       // Half of the body is 131072 bytes, or 32 pieces of 4096.
                                       // These go out freely, and the piece that starts at 131072
                                       // is the first to wait.
                                       if (offset >= k_bigSize / 2) m_streamGate.Wait();
                                       const auto piece = Pattern(k_bigSize).substr(offset, 4096);
                                       sink.Write(piece.data(), piece.size());
                                       return true;
                                   });
        });
        http.Post("/echo-body", [](const HttpRequest& req, HttpResponse& res) {
            // Puts the content type and the body into one text with a bar between them, so a
            // single comparison covers both.
            res.SetContent(req.Header("Content-Type") + "|" + req.body, "text/plain");
        });
        http.Get("/image.png", [](const HttpRequest&, HttpResponse& res) {
            res.SetContent(Sample("sample.png"), "image/png");
        });
        // The routes are registered first, so none is added while server threads are already
        // looking them up.
        m_server.Start();
        MainThreadQueue::SetCurrent(m_queue);
    }

    void TearDown() override {
        // Handlers still waiting at a gate would hold up the server's shutdown until their limit
        // ran out, so the gates are opened before anything else.
        m_slowGate.Open();
        m_streamGate.Open();
        MainThreadQueue::SetCurrent(nullptr);
        // Closing the client's keep-alive connections first lets the server stop at once.
        m_clientHolder.reset();
        m_server.Stop();
    }

    // Drains the queue while it waits. A plain sleep would never see the request finish, since its
    // completion is itself a callback on that queue. The result is false when the bound runs out
    // first.
    bool PumpUntilDone(const WebRequest& request) {
        return PumpUntil(*m_queue, [&] { return request.IsDone(); });
    }

    // 262144 bytes, a whole number of 4096-byte pieces: 64 of them.
    static constexpr size_t k_bigSize = 256 * 1024;
    std::shared_ptr<MainThreadQueue> m_queue = std::make_shared<MainThreadQueue>();
    // Held by pointer so that TearDown can destroy the client before it stops the server.
    std::unique_ptr<WebClient> m_clientHolder = std::make_unique<WebClient>();
    // Bound to the object in the holder above, so it must come after it and must not be used once
    // TearDown has reset the holder.
    WebClient& m_client = *m_clientHolder;
    LoopbackServer m_server;
    // The gates are declared after the server and so are destroyed before it. That is sound only
    // because TearDown has stopped the server by then and no handler can still be waiting at one.
    Gate m_slowGate;
    Gate m_streamGate;
};

TEST_F(WebRequestTest, GetSendsHeadersAndReturnsStatusHeadersAndBody) {
    auto request = WebRequest::Get(m_server.Url("/echo-headers"));
    ASSERT_TRUE(request.SetRequestHeader("X-Token", "abc"));
    const auto task = request.Send(m_client);
    // However quickly the server answers, the request cannot be done yet, because the queue has
    // not been drained since Send.
    EXPECT_FALSE(request.IsDone());
    ASSERT_TRUE(PumpUntilDone(request));
    EXPECT_EQ(request.Result(), WebResult::Success);
    EXPECT_EQ(request.ResponseCode(), 200);
    EXPECT_EQ(request.Text(), "token=abc agent=VantorHub/1.0");
    // The server wrote the name as X-Answer; both spellings find it, so the lookup ignores case.
    EXPECT_EQ(request.ResponseHeader("x-answer"), "42");
    EXPECT_EQ(request.ResponseHeader("X-ANSWER"), "42");
    EXPECT_EQ(request.Error(), "");
    ASSERT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_EQ(task.Result().Text(), request.Text());
}

// The phone's network: without a connection a request fails at once with the no-connection
// error, one under way fails when the connection goes, and a slow network still delivers.
TEST_F(WebRequestTest, WithoutAConnectionRequestsFailAtOnce) {
    // The simulated network is shared by the whole process. Restoring it in a destructor also
    // covers an ASSERT that leaves the test early, which would otherwise leave later tests
    // offline.
    struct Restore {
        ~Restore() {
            Network::Device()->SetDelay(std::chrono::milliseconds(0));
            Network::Device()->SetOnline(true);
        }
    } restore;
    const auto network = Network::Device();
    auto underWay = WebRequest::Get(m_server.Url("/slow"));
    underWay.Send(m_client);
    // Waits until the transfer has really begun, so that the loss of the connection hits a request
    // under way and not one still to be started.
    PumpUntil(*m_queue, [&] { return m_client.ActiveTransfers() == 1; });
    network->SetOnline(false);
    ASSERT_TRUE(PumpUntilDone(underWay));
    EXPECT_EQ(underWay.Result(), WebResult::ConnectionError);
    EXPECT_EQ(underWay.Error(), Network::NoConnectionError());

    auto refused = WebRequest::Get(m_server.Url("/echo-headers"));
    refused.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(refused));
    EXPECT_EQ(refused.Result(), WebResult::ConnectionError);
    EXPECT_EQ(refused.Error(), Network::NoConnectionError());

    // The delay is set while the network is still off, so it already applies to the first request
    // after the return.
    network->SetDelay(std::chrono::milliseconds(30));
    network->SetOnline(true);
    auto held = WebRequest::Get(m_server.Url("/echo-headers"));
    held.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(held));
    EXPECT_EQ(held.Result(), WebResult::Success);
    EXPECT_EQ(m_client.ActiveTransfers(), 0u);
}

TEST_F(WebRequestTest, ClosingConnectionsEndsTransfersQuietlyAndTheClientStillWorks) {
    auto kept = WebRequest::Get(m_server.Url("/echo-headers"));
    kept.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(kept));  // its connection stays open for reuse
    auto slow = WebRequest::Get(m_server.Url("/slow"));
    slow.Send(m_client);
    ASSERT_TRUE(PumpUntil(*m_queue, [&] { return m_client.ActiveTransfers() == 1; }));

    m_client.CloseConnections();
    // Read without draining in between: CloseConnections has dropped the transfer by the time it
    // returns.
    EXPECT_EQ(m_client.ActiveTransfers(), 0u);
    m_slowGate.Open();
    // The held answer is now free to go, and draining would deliver any callback left over for the
    // closed transfer.
    m_queue->Drain();
    EXPECT_FALSE(slow.IsDone()) << "an ended transfer calls nobody back";

    auto again = WebRequest::Get(m_server.Url("/echo-headers"));
    again.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(again));
    EXPECT_EQ(again.ResponseCode(), 200);
}

TEST_F(WebRequestTest, NotFoundIsAProtocolErrorWithStatusAndBody) {
    auto request = WebRequest::Get(m_server.Url("/missing"));
    const auto task = request.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(request));
    EXPECT_EQ(request.Result(), WebResult::ProtocolError);
    EXPECT_EQ(request.ResponseCode(), 404);
    // For a protocol error the message is the status line of the answer, and the body stays
    // readable beside it.
    EXPECT_EQ(request.Error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(request.Text(), "{\"error\":\"no such file\"}");
    // The task ends with a response that carries the error, so its Result can be read here just as
    // after a success.
    EXPECT_EQ(task.Result().result, WebResult::ProtocolError);
}

TEST_F(WebRequestTest, TimeoutEndsWithConnectionError) {
    auto request = WebRequest::Get(m_server.Url("/slow"));
    // Far shorter than the five seconds for which the gate holds the handler, so the client's
    // limit is reached first.
    request.SetTimeout(std::chrono::milliseconds(200));
    request.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(request));
    EXPECT_EQ(request.Result(), WebResult::ConnectionError);
    EXPECT_EQ(request.Error(), "Request timeout");
}

TEST_F(WebRequestTest, UnreachableHostEndsWithConnectionError) {
    // Starting a server and stopping it again gives a well-formed address at which nothing listens
    // any longer.
    LoopbackServer closed;
    closed.Start();
    const auto url = closed.Url("/");
    closed.Stop();
    auto request = WebRequest::Get(url);
    request.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(request));
    EXPECT_EQ(request.Result(), WebResult::ConnectionError);
    EXPECT_EQ(request.Error(), "Cannot connect to destination host");
}

// Writes down what a request delivers, in which order and on which thread. A test can read the
// fields directly, because the callbacks run on its own thread while it drains the queue.
class RecordingReceiver : public DownloadReceiver {
  public:
    // The request is optional and not owned. When one is given, it must outlive the callbacks,
    // which ask it for its status.
    explicit RecordingReceiver(const WebRequest* request = nullptr) : m_request(request) {}

    void ReceiveContentLength(uint64_t length) override {
        Record("length");
        m_length = length;
    }
    bool ReceiveData(std::span<const uint8_t> data) override {
        Record("data");
        // Sampling the code with each block shows that the status is known before the body begins
        // to arrive.
        if (m_request) m_codesSeen.push_back(m_request->ResponseCode());
        m_data.append(data.begin(), data.end());
        // Returning false tells the request to end the transfer, which happens on the first block
        // when m_stopAfterFirst is set.
        return !m_stopAfterFirst;
    }
    void CompleteContent() override {
        Record("complete");
        m_doneAtComplete = m_request && m_request->IsDone();
    }

    std::vector<std::string> m_events;
    std::vector<long> m_codesSeen;
    std::string m_data;
    uint64_t m_length = 0;
    bool m_offMainThread = false;
    // Starts as true so that a check for false also fails when CompleteContent was never called.
    bool m_doneAtComplete = true;
    bool m_stopAfterFirst = false;

  private:
    void Record(std::string event) {
        if (std::this_thread::get_id() != m_mainThread) m_offMainThread = true;
        // Equal events in a row are kept once, so three blocks and an end read as "data",
        // "complete". How the network cuts the body into blocks then does not affect the
        // comparison.
        if (m_events.empty() || m_events.back() != event) m_events.push_back(std::move(event));
    }
    const WebRequest* m_request;
    // Taken at construction, so the receiver has to be created on the thread that is to count as
    // the main one.
    std::thread::id m_mainThread = std::this_thread::get_id();
};

TEST_F(WebRequestTest, StreamingDeliversLengthBlocksAndCompletionInOrderOnTheMainThread) {
    auto request = WebRequest::Get(m_server.Url("/stream"));
    auto receiver = std::make_shared<RecordingReceiver>(&request);
    request.SetReceiver(receiver);
    request.Send(m_client);

    // The first half arrives while the server holds the rest back.
    ASSERT_TRUE(PumpUntil(*m_queue, [&] { return receiver->m_data.size() >= k_bigSize / 2; }));
    // Half of the body is here and the request is still open, so blocks are handed on as they come
    // and not gathered until the end.
    EXPECT_FALSE(request.IsDone());
    EXPECT_EQ(receiver->m_length, k_bigSize);
    m_streamGate.Open();

    ASSERT_TRUE(PumpUntilDone(request));
    EXPECT_EQ(request.Result(), WebResult::Success);
    EXPECT_EQ((std::vector<std::string>{"length", "data", "complete"}), receiver->m_events);
    EXPECT_EQ(receiver->m_data, Pattern(k_bigSize));
    EXPECT_FALSE(receiver->m_offMainThread);
    // The receiver hears of the end before the request counts as done, so code that waits for
    // IsDone finds the receiver finished.
    EXPECT_FALSE(receiver->m_doneAtComplete);
    for (const long code : receiver->m_codesSeen) EXPECT_EQ(code, 200);
    // With a receiver set, the request keeps no second copy of the body, though it still counts
    // the bytes.
    EXPECT_TRUE(request.Bytes().empty());
    EXPECT_EQ(request.DownloadedBytes(), k_bigSize);
}

TEST_F(WebRequestTest, RangeHeaderIsPassedThroughAndAnsweredWith206) {
    auto request = WebRequest::Get(m_server.Url("/big"));
    request.SetRequestHeader("Range", "bytes=1000-");
    auto receiver = std::make_shared<RecordingReceiver>(&request);
    request.SetReceiver(receiver);
    request.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(request));
    EXPECT_EQ(request.Result(), WebResult::Success);
    EXPECT_EQ(request.ResponseCode(), 206);
    // 262144 minus 1000 leaves 261144 bytes. The last index is one less than the full size, so the
    // header below reads "bytes 1000-262143/262144".
    EXPECT_EQ(receiver->m_length, k_bigSize - 1000);
    EXPECT_EQ(receiver->m_data, Pattern(k_bigSize).substr(1000));
    EXPECT_EQ(request.ResponseHeader("Content-Range"),
              "bytes 1000-" + std::to_string(k_bigSize - 1) + "/" + std::to_string(k_bigSize));
}

TEST_F(WebRequestTest, AbortEndsAtOnceWithAnErrorAndDeliversNothingMore) {
    auto request = WebRequest::Get(m_server.Url("/stream"));
    auto receiver = std::make_shared<RecordingReceiver>();
    request.SetReceiver(receiver);
    const auto task = request.Send(m_client);
    ASSERT_TRUE(PumpUntil(*m_queue, [&] { return !receiver->m_data.empty(); }));

    request.Abort();
    // Nothing is drained between Abort and these checks, so result, error and cancelled task are
    // all in place when the call returns.
    EXPECT_TRUE(request.IsDone());
    EXPECT_EQ(request.Result(), WebResult::ConnectionError);
    EXPECT_EQ(request.Error(), "Request aborted");
    EXPECT_TRUE(task.IsCanceled());

    const auto seen = receiver->m_data.size();
    m_streamGate.Open();
    // Lets the transfer end completely before the last drain, so a late block would have had its
    // chance to be delivered and show up in the size.
    ASSERT_TRUE(PumpUntil(*m_queue, [&] { return m_client.ActiveTransfers() == 0; }));
    m_queue->Drain();
    EXPECT_EQ(receiver->m_data.size(), seen);
    EXPECT_EQ(receiver->m_events.back(), "data");
}

TEST_F(WebRequestTest, DestroyedRequestNeverCallsItsReceiverAgain) {
    auto receiver = std::make_shared<RecordingReceiver>();
    // Declared outside the block so that it outlives the request and can show what became of it.
    Task<WebResponse> task;
    {
        auto request = WebRequest::Get(m_server.Url("/stream"));
        request.SetReceiver(receiver);
        task = request.Send(m_client);
        ASSERT_TRUE(PumpUntil(*m_queue, [&] { return !receiver->m_data.empty(); }));
        // The rest arrives and is posted while nothing drains; then the owner goes away.
        m_streamGate.Open();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A loop of its own, because PumpUntil would drain the queue and deliver the very
        // callbacks that have to stay queued here.
        while (m_client.ActiveTransfers() != 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_EQ(m_client.ActiveTransfers(), 0u);
        // Proves that callbacks are waiting when the request is destroyed. With an empty queue the
        // drain below would show nothing.
        ASSERT_GT(m_queue->Pending(), 0u);
    }
    const auto before = receiver->m_events;
    const auto bytes = receiver->m_data.size();
    m_queue->Drain();
    EXPECT_EQ(receiver->m_events, before);
    EXPECT_EQ(receiver->m_data.size(), bytes);
    EXPECT_TRUE(task.IsCanceled());
}

TEST_F(WebRequestTest, ReceiverCanStopTheTransfer) {
    auto request = WebRequest::Get(m_server.Url("/stream"));
    auto receiver = std::make_shared<RecordingReceiver>();
    receiver->m_stopAfterFirst = true;
    request.SetReceiver(receiver);
    request.Send(m_client);
    // The gate is still shut, so the request ends on the receiver's refusal and does not wait for
    // the rest of the body.
    ASSERT_TRUE(PumpUntilDone(request));
    EXPECT_EQ(request.Result(), WebResult::DataProcessingError);
    m_streamGate.Open();
    ASSERT_TRUE(PumpUntil(*m_queue, [&] { return m_client.ActiveTransfers() == 0; }));
    m_queue->Drain();
    EXPECT_EQ((std::vector<std::string>{"length", "data"}), receiver->m_events);
}

TEST_F(WebRequestTest, PostSendsBodyAndContentType) {
    // No content type is given here, so the application/json in the answer is what Post sends by
    // itself.
    auto request = WebRequest::Post(m_server.Url("/echo-body"), "{\"a\":1}");
    request.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(request));
    EXPECT_EQ(request.Result(), WebResult::Success);
    EXPECT_EQ(request.Text(), "application/json|{\"a\":1}");
}

TEST_F(WebRequestTest, TextureRequestDecodesOnTheMainThreadAndKeepsTheBytes) {
    auto request = WebRequest::GetTexture(m_server.Url("/image.png"));
    request.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(request));
    ASSERT_EQ(request.Result(), WebResult::Success);
    ASSERT_NE(request.Texture(), nullptr);
    EXPECT_EQ(request.Texture()->width, 64);
    EXPECT_EQ(request.Texture()->height, 48);
    // Compared with the file on disk: the encoded bytes remain available after they have been
    // decoded.
    EXPECT_EQ(request.Bytes().size(), Sample("sample.png").size());
}

TEST_F(WebRequestTest, TextureRequestForSomethingElseIsADataProcessingError) {
    // This route answers with plain text and status 200, so the transfer itself succeeds and only
    // the decoding fails. The text stays readable, which helps to find out what came instead of an
    // image.
    auto request = WebRequest::GetTexture(m_server.Url("/echo-headers"));
    request.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(request));
    EXPECT_EQ(request.Result(), WebResult::DataProcessingError);
    EXPECT_EQ(request.Texture(), nullptr);
    EXPECT_FALSE(request.Text().empty());
}

TEST_F(WebRequestTest, RefusesHeaderInjectionAndOtherSchemes) {
    auto request = WebRequest::Get(m_server.Url("/echo-headers"));
    // A line break in a value would end this header and start another, so the whole value is
    // refused. The names below fail because a header name may neither contain a space nor be
    // empty.
    EXPECT_FALSE(request.SetRequestHeader("X-Token", "a\r\nX-Evil: 1"));
    EXPECT_FALSE(request.SetRequestHeader("Bad Name", "v"));
    EXPECT_FALSE(request.SetRequestHeader("", "v"));

    auto file = WebRequest::Get("file:///etc/passwd");
    file.Send(m_client);
    ASSERT_TRUE(PumpUntilDone(file));
    EXPECT_EQ(file.Result(), WebResult::ConnectionError);
    // Shows that no part of a local file was read before the request failed.
    EXPECT_TRUE(file.Bytes().empty());

    auto method = WebRequest::Create("GET /x HTTP/1.1\r\n", m_server.Url("/"));
    method.Send(m_client);
    // Done without pumping: a method containing spaces and line breaks is turned down inside Send.
    EXPECT_TRUE(method.IsDone());
    EXPECT_EQ(method.Result(), WebResult::ConnectionError);
}

TEST_F(WebRequestTest, SendWithoutAMainThreadQueueFailsInsteadOfCallingBackOffThread) {
    // Takes away the queue that SetUp installed. With nowhere to deliver callbacks, the request
    // has to end inside Send, and its task with it, or a caller would wait for good.
    MainThreadQueue::SetCurrent(nullptr);
    auto request = WebRequest::Get(m_server.Url("/echo-headers"));
    const auto task = request.Send(m_client);
    EXPECT_TRUE(request.IsDone());
    EXPECT_EQ(request.Result(), WebResult::ConnectionError);
    EXPECT_TRUE(task.IsCompleted());
}

}  // namespace
}  // namespace Vantor::Engine
