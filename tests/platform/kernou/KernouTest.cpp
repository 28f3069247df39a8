/*
 * Exercises reference counting, string conversion, per-thread objects, colours, logging and
 * matrices through their public calls. Objects that die during a test report through something
 * that outlives them: an int owned by the test, or static members. The log manager is a single
 * shared instance, so a sink that captures a test's locals by reference has to be taken out before
 * those locals go. Checks that could deadlock run in a forked child, whose exit code carries the
 * result back.
 */
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <kernou/Color.h>
#include <kernou/LogManager.h>
#include <kernou/Matrix.h>
#include <kernou/Referenced.h>
#include <kernou/StringTrans.h>
#include <kernou/ThreadState.h>
#include <kernou/Vec.h>

namespace qel {
namespace {

// The destructor adds one to an int owned by the test, so the count can still be read once the
// object is gone. That int must outlive the last reference.
struct Counted : CReferenced {
    explicit Counted(int* deaths) : m_deaths(deaths) {}
    ~Counted() override { ++*m_deaths; }
    int* m_deaths;
};

TEST(Referenced, NewObjectHasNoReferenceAndLastUnrefDeletes) {
    int deaths = 0;
    Counted* object = new Counted(&deaths);
    // A raw new starts at 0, so the first CRefPtr brings the count to 1 and is enough to own the
    // object.
    EXPECT_EQ(object->GetRefCount(), 0);
    {
        CRefPtr<Counted> a(object);
        EXPECT_EQ(object->GetRefCount(), 1);
        CRefPtr<Counted> b = a;
        EXPECT_EQ(object->GetRefCount(), 2);
        // A move hands over b's reference without touching the count: it stays 2, now held by a
        // and c, and b ends up empty.
        CRefPtr<Counted> c(std::move(b));
        EXPECT_EQ(object->GetRefCount(), 2);
        EXPECT_FALSE(b.valid());
        // release() gives up a's reference as well as emptying a. The count falls from 2 to 1, so
        // c alone keeps the object alive until the block ends.
        a.release();
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(Referenced, SelfAssignmentKeepsTheObject) {
    int deaths = 0;
    CRefPtr<Counted> a(new Counted(&deaths));
    CRefPtr<Counted>& alias = a;
    // The count is 1 here. An assignment that dropped the old reference before taking the new one
    // would reach 0 and delete the object halfway through.
    a = alias;
    a = a.get();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(a->GetRefCount(), 1);
    a = nullptr;
    EXPECT_EQ(deaths, 1);
}

TEST(StringTrans, AsciiAndUtf8RoundTrip) {
    const std::pair<std::string, std::wstring> cases[] = {
        {"plain ascii /path\\x", L"plain ascii /path\\x"},
        {"\xE4\xB8\xAD\xE6\x96\x87", L"\u4E2D\u6587"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GStdStringTrans::StringToWString(c.first), c.second);
        EXPECT_EQ(GStdStringTrans::WstringToString(c.second), c.first);
        EXPECT_EQ(std::wstring(GStdStringTrans::Utf8ToUnicode(c.first.c_str())), c.second);
    }
}

// Bytes that are no part of valid UTF-8 travel as the lone surrogates U+DC80..U+DCFF and
// come back as the same bytes; valid sequences of 1 to 4 bytes decode as usual.
TEST(StringTrans, EveryByteStringComesBackExactly) {
    // An undecodable byte b becomes 0xDC00 + b, so E9 travels as U+DCE9. In "caf\xE9.png" the dot
    // cannot continue the sequence that E9 opens, so only E9 is escaped and decoding resumes at
    // the dot. ED B3 A9 would decode to U+DCE9 if surrogates were accepted, and would then come
    // back as the single byte E9; escaping its three bytes separately keeps the way back
    // unambiguous.
    const std::pair<std::string, std::wstring> cases[] = {
        {"A", L"A"},
        {"\xC3\xA9", L"\u00E9"},
        {"\xE2\x82\xAC", L"\u20AC"},
        {"\xF0\x9F\x98\x80", L"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
        {"caf\xE9.png", L"caf\xDCE9.png"},                            // a Latin-1 name
        {"\xE9", L"\xDCE9"},
        {"\xC3", L"\xDCC3"},                                          // truncated sequences
        {"\xE2\x82", L"\xDCE2\xDC82"},
        {"\xF0\x9F\x98" "A", L"\xDCF0\xDC9F\xDC98" L"A"},
        {"\xC0\xAF", L"\xDCC0\xDCAF"},                                // overlong forms
        {"\xE0\x80\xAF", L"\xDCE0\xDC80\xDCAF"},
        {"\xF0\x80\x80\xAF", L"\xDCF0\xDC80\xDC80\xDCAF"},
        {"\xED\xA0\x80", L"\xDCED\xDCA0\xDC80"},                      // surrogates written in UTF-8
        {"\xED\xB3\xA9", L"\xDCED\xDCB3\xDCA9"},
        {"\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},            // beyond U+10FFFF
        {"\xFF", L"\xDCFF"},
        {"\x80\xBF", L"\xDC80\xDCBF"},                                // continuation bytes alone
        {"\xE9\xC3\xA9\xFF" "x", L"\xDCE9\u00E9\xDCFF" L"x"},         // mixed with valid text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(GStdStringTrans::StringToWString(c.first), c.second);
        EXPECT_EQ(std::wstring(GStdStringTrans::Utf8ToUnicode(c.first.c_str())), c.second);
        EXPECT_EQ(GStdStringTrans::WstringToString(c.second), c.first);
    }
    // Every text of one or two bytes.
    for (int first = 0; first < 256; ++first) {
        // The value -1 stands for no second byte, which gives 256 + 65536 = 65792 texts. Some
        // contain a zero byte, so both directions must go by the string's length and not stop at a
        // terminator.
        for (int second = -1; second < 256; ++second) {
            std::string bytes(1, static_cast<char>(first));
            if (second >= 0) bytes += static_cast<char>(second);
            ASSERT_EQ(GStdStringTrans::WstringToString(GStdStringTrans::StringToWString(bytes)), bytes)
                << first << " " << second;
        }
    }
    EXPECT_EQ(std::wstring(GStdStringTrans::Utf8ToUnicode(nullptr)), L"");
}

TEST(StringTrans, WideTextOutsideUnicodeBecomesReplacementCharacters) {
    // 0xDC7F and 0xDD00 lie just outside the range that carries raw bytes, 0xDC80 to 0xDCFF, so
    // they must not turn into bytes. Each becomes U+FFFD, which is EF BF BD in UTF-8.
    const std::wstring cases[] = {std::wstring(1, static_cast<wchar_t>(0xD800)),
                                  std::wstring(1, static_cast<wchar_t>(0xDC7F)),
                                  std::wstring(1, static_cast<wchar_t>(0xDD00))};
    for (const std::wstring& wide : cases) EXPECT_EQ(GStdStringTrans::WstringToString(wide), "\xEF\xBF\xBD");
    // A two-byte wchar_t cannot hold 0x110000; the cast would cut it to 0 and test something else.
    if (sizeof(wchar_t) >= 4) {
        EXPECT_EQ(GStdStringTrans::WstringToString(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    }
}

// A per-thread object that counts the live ones and remembers what its thread put in it.
struct CTracked {
    CTracked() { ++live; }
    ~CTracked() { --live; }
    int mark = 0;
    // Atomic because objects are made and destroyed on several threads at once.
    static std::atomic<int> live;
};
std::atomic<int> CTracked::live(0);

// Made on a thread before its per-thread object, so destroyed after the thread's
// thread_local objects made later; it still finds the object as the thread left it.
struct CLateReader {
    // Runs while its thread is ending, so the results go to static members. The test reads them
    // only after join(), which orders these writes before the reads.
    ~CLateReader() {
        seen = TThreadState<CTracked>::Get().mark;
        wide = GStdStringTrans::Utf8ToUnicode("late");
    }
    static int seen;
    static std::wstring wide;
};
int CLateReader::seen = 0;
std::wstring CLateReader::wide;

TEST(ThreadState, EachThreadHasItsOwnUntilItsThreadLocalObjectsAreGone) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong(0);
    for (int t = 1; t <= 4; ++t) {
        threads.emplace_back([t, &wrong] {
            TThreadState<CTracked>::Get().mark = t;
            // Gives the other threads a chance to store their own number; with one shared object
            // the mark read next could then differ from t.
            std::this_thread::yield();
            if (TThreadState<CTracked>::Get().mark != t) ++wrong;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    std::thread([] {
        // A block-scope thread_local is built when control reaches it, and destruction runs in
        // reverse order. This line must stay ahead of the first Get() and Utf8ToUnicode() calls,
        // or the late reader would no longer be the last to go.
        static thread_local CLateReader late;
        (void)&late;
        // Any value but 0 works: a fresh object made during thread exit would have mark 0 and so
        // be told apart from this one.
        TThreadState<CTracked>::Get().mark = 7;
        (void)GStdStringTrans::Utf8ToUnicode("early");
    }).join();
    EXPECT_EQ(CLateReader::seen, 7);
    EXPECT_EQ(CLateReader::wide, L"late");
    // Every ended thread's object is released.
    EXPECT_EQ(CTracked::live.load(), 0);
}

TEST(Color, FloatArrayIsTheByteScaleInverse) {
    float out[4];
    CColor::MakeFloatArray(CColor(255, 0, 127, 51), out);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_FLOAT_EQ(out[1], 0.0f);
    EXPECT_FLOAT_EQ(out[2], 127.0f / 255.0f);
    // 51 / 255 = 0.2, so the divisor is 255 and not 256.
    EXPECT_FLOAT_EQ(out[3], 0.2f);
}

TEST(LogManager, SinkReceivesNarrowAndWideMessagesWithLevels) {
    std::vector<std::pair<std::string, CLogManager::EnLogLevel>> seen;
    CLogManager* log = CSingleton<CLogManager>::GetInstance();
    ASSERT_EQ(log, CSingleton<CLogManager>::GetInstance());
    log->SetSink([&](const std::string& message, CLogManager::EnLogLevel level) { seen.emplace_back(message, level); });
    log->Log(std::string("narrow"), CLogManager::EnLogLevel(0));
    // Wide text reaches the sink as UTF-8: U+00E9 arrives as the bytes C3 A9.
    log->Log(std::wstring(L"wide \u00E9"), CLogManager::EnLogLevel(1));
    log->SetSink(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "narrow");
    EXPECT_EQ(seen[0].second, 0);
    EXPECT_EQ(seen[1].first, "wide \xC3\xA9");
    EXPECT_EQ(seen[1].second, 1);
}

// Runs the check in a child process, so that a hang or a lock left held cannot spoil the
// test program: true when the child ends within the time and the check held; a child
// still running then is killed.
::testing::AssertionResult HoldsInChild(const std::function<bool()>& check, std::chrono::seconds limit) {
    // The child works on a copy of the memory, so a sink it installs or a lock it holds does not
    // exist in the parent.
    const pid_t child = fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork failed";
    // _exit skips static destructors, exit handlers and the flushing of stdio buffers copied from
    // the parent, so the child neither repeats the parent's output nor returns into the test
    // runner.
    if (child == 0) _exit(check() ? 0 : 1);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid returns 0 for as long as the child is running, which makes this a poll
    // that can watch the deadline.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Waits without WNOHANG this time, so the killed child is collected and does not
            // remain as a zombie.
            waitpid(child, &status, 0);
            return ::testing::AssertionFailure() << "the child did not end within " << limit.count() << " s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal, such as a crash, has no exit code and fails the first test; a
    // check that returned false fails the second with code 1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "the check failed";
    return ::testing::AssertionSuccess();
}

using Messages = std::vector<std::string>;

// Prints what was seen when it is not what was expected, for the child's failure.
bool Same(const char* what, const Messages& seen, const Messages& expected) {
    if (seen == expected) return true;
    // stderr is unbuffered, so the text gets out even though the child leaves through _exit.
    std::fprintf(stderr, "%s saw:", what);
    for (const std::string& message : seen) std::fprintf(stderr, " [%s]", message.c_str());
    std::fprintf(stderr, "\n");
    return false;
}

TEST(LogManager, ASinkMayLogAndReplaceTheSink) {
    struct Case {
        const char* name;
        std::function<bool()> check;
    };
    const Case cases[] = {
        {"a sink that logs", [] {
             CLogManager* log = CSingleton<CLogManager>::GetInstance();
             Messages seen;
             log->SetSink([&](const std::string& message, CLogManager::EnLogLevel) {
                 seen.push_back(message);
                 // The prefix ends the recursion: "first" logs "echo first", which already starts
                 // with "echo" and logs nothing more. A manager that held a plain mutex while
                 // calling the sink would hang here.
                 if (message.rfind("echo", 0) != 0) log->Log("echo " + message, CLogManager::LOG_INFO);
             });
             log->Log(std::string("first"), CLogManager::LOG_ERROR);
             log->Log(std::wstring(L"second"), CLogManager::LOG_ERROR);
             log->SetSink(nullptr);
             return Same("sink", seen, {"first", "echo first", "second", "echo second"});
         }},
        {"a sink that sets another sink and logs to it", [] {
             CLogManager* log = CSingleton<CLogManager>::GetInstance();
             Messages first;
             Messages second;
             log->SetSink([&](const std::string& message, CLogManager::EnLogLevel) {
                 first.push_back(message);
                 // Replaces the sink while it is still running. The next line reads the captured
                 // log, so the running function object must stay alive until it returns, even
                 // though the manager now has another one.
                 log->SetSink([&](const std::string& next, CLogManager::EnLogLevel) { second.push_back(next); });
                 log->Log("from the first sink", CLogManager::LOG_INFO);
             });
             log->Log(std::string("one"), CLogManager::LOG_ERROR);
             log->Log(std::string("two"), CLogManager::LOG_ERROR);
             log->SetSink(nullptr);
             // The new sink takes effect at once: the message logged inside the first sink already
             // goes to the second, and "two" follows it there.
             return Same("first sink", first, {"one"}) && Same("second sink", second, {"from the first sink", "two"});
         }},
        {"a sink that removes itself", [] {
             CLogManager* log = CSingleton<CLogManager>::GetInstance();
             Messages seen;
             log->SetSink([&](const std::string& message, CLogManager::EnLogLevel) {
                 seen.push_back(message);
                 // The sink has gone after its first message, so "one" is all it sees and no reset
                 // is needed at the end.
                 log->SetSink(nullptr);
             });
             log->Log(std::string("one"), CLogManager::LOG_ERROR);
             log->Log(std::string("to the error stream"), CLogManager::LOG_ERROR);
             return Same("sink", seen, {"one"});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(HoldsInChild(c.check, std::chrono::seconds(10)));
    }
}

TEST(LogManager, CallsOfTheSinkNeverOverlapAcrossThreads) {
    CLogManager* log = CSingleton<CLogManager>::GetInstance();
    int inside = 0;  // a sink without a lock of its own
    bool overlapped = false;
    std::size_t calls = 0;
    // Plain variables are enough only if the manager runs one sink call at a time and makes each
    // call's writes visible to the next.
    log->SetSink([&](const std::string&, CLogManager::EnLogLevel) {
        if (++inside != 1) overlapped = true;
        // Stretches each call so that a second thread entering would meet inside at 1 and raise it
        // to 2.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        ++calls;
        --inside;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([log] {
            for (int i = 0; i < 50; ++i) log->Log(std::string("message"), CLogManager::LOG_INFO);
        });
    for (std::thread& thread : threads) thread.join();
    log->SetSink(nullptr);
    EXPECT_FALSE(overlapped);
    // 4 threads x 50 messages = 200: waiting for the sink may delay a message but not drop it.
    EXPECT_EQ(calls, 200u);
}

TEST(Matrix, IdentityAndProduct) {
    CMatrix3<float> m3;
    EXPECT_EQ(m3[0], 1.0f);
    EXPECT_EQ(m3[4], 1.0f);
    EXPECT_EQ(m3[8], 1.0f);
    EXPECT_EQ(m3[1], 0.0f);
    CMatrix4<float> a;
    // Row 0 of a is (1, 0, 0, 2) and column 3 of b is (0, 0, 0, 1), so p(0, 3) = 2. The product in
    // the other order, b * a, would give 3 * 2 = 6, so the check also fixes the order of the
    // factors.
    a(0, 3) = 2.0f;
    CMatrix4<float> b;
    b(0, 0) = 3.0f;
    const CMatrix4<float> p = a * b;
    EXPECT_EQ(p(0, 0), 3.0f);
    EXPECT_EQ(p(0, 3), 2.0f);
    EXPECT_EQ(CMatrix4<float>()[15], 1.0f);
}

}  // namespace
}  // namespace qel
