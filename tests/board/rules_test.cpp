// The board's rules without a server: which names the game could have typed
// and which of them are one name, tokens and their hashes, escapes and dates
// on the wire, the command line, and the submission rate limiter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/hashes.h"
#include "board/http_server.h"
#include "board/limits.h"
#include "board/log.h"
#include "board/names.h"
#include "board/options.h"
#include "board/rate_limit.h"
#include "board/routes.h"
#include "board/storage.h"
#include "board/url.h"
#include "scores/fields/date_time.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(BoardNames, AcceptOnlyWhatNameEntryCanTypeAndFoldLatin1Case) {
    struct Case {
        std::string utf8;
        bool ok;
        std::string key;  // NameKey, as UTF-8
    };
    const std::vector<Case> cases = {
        {"Player", true, "player"},
        {"\xC3\x8Blan", true, "\xC3\xABlan"},            // Ë folds to ë
        {"\xC3\x80\xC3\x9E", true, "\xC3\xA0\xC3\xBE"},  // À Þ, the ends of the range
        {"\xC3\x97\xC3\x9F\xC3\xB7\xC3\xBF", true, "\xC3\x97\xC3\x9F\xC3\xB7\xC3\xBF"},  // × ß ÷ ÿ
        {"\xC2\xA6 \xC2\xA0~", true, "\xC2\xA6 \xC2\xA0~"},  // broken bar, no-break space
        {std::string(4096, 'A'), true, std::string(4096, 'a')},
        {std::string(4097, 'A'), false, ""},
        {"", false, ""},
        {"a|b", false, ""},           // stored as the broken bar, never as "|"
        {"tab\there", false, ""},     // control characters
        {"\x7F", false, ""},          // delete
        {"\xC2\x85", false, ""},      // a C1 control
        {"e\xCC\x81", false, ""},     // a combining accent (above 255)
        {"\xE2\x82\xAC", false, ""},  // the euro sign
        {"\xC0\xA0", false, ""},      // an overlong space
        {"\xC3", false, ""},          // half a character
        {"\xC3(", false, ""},
    };
    for (const auto& c : cases) {
        std::string latin1;
        EXPECT_EQ(board::NameFromUtf8(c.utf8, latin1), c.ok) << c.utf8;
        if (!c.ok) continue;
        EXPECT_EQ(board::NameToUtf8(latin1), c.utf8);
        EXPECT_EQ(board::NameKey(latin1), c.key) << c.utf8;
    }
}

TEST(BoardTokens, AreTakenFromBearerHeadersAndHashedWithTheServerKey) {
    const std::string good = std::string(31, 'x') + "-_9";
    struct Case {
        std::string header;
        std::string token;
    };
    const std::vector<Case> cases = {
        {"Bearer " + good, good},
        {"bearer   " + good + " ", good},
        {"Bearer " + std::string(128, 'Z'), std::string(128, 'Z')},
        {"Bearer " + std::string(129, 'Z'), ""},
        {"Bearer " + std::string(31, 'Z'), ""},
        {"Bearer " + std::string(31, 'Z') + ".", ""},
        {"Bearer " + std::string(31, 'Z') + "\xC3\xA9", ""},
        {"Basic " + good, ""},
        {"Bearer", ""},
        {good, ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(board::BearerToken(c.header), c.token) << c.header;

    const std::string h = board::TokenHash("key", good);
    EXPECT_EQ(h.size(), 64u);
    EXPECT_TRUE(board::SameHash(h, board::TokenHash("key", good)));
    EXPECT_FALSE(board::SameHash(h, board::TokenHash("other key", good)));
    EXPECT_FALSE(board::SameHash(h, board::TokenHash("key", good + "a")));
    EXPECT_FALSE(board::SameHash(h, h.substr(1)));
    EXPECT_FALSE(board::SameHash("", ""));
    EXPECT_EQ(board::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_NE(board::RandomHex(32), board::RandomHex(32));
}

TEST(BoardWire, DecodesEscapesAndWritesRunDatesAsIso8601) {
    struct Escape {
        std::string in;
        bool plusIsSpace;
        bool ok;
        std::string out;
    };
    const std::vector<Escape> escapes = {
        {"a%20b", false, true, "a b"},
        {"a+b", false, true, "a+b"},
        {"a+b", true, true, "a b"},
        {"%2F%2e", false, true, "/."},
        {"%C3%8B", false, true, "\xC3\x8B"},
        {"%00", false, true, std::string(1, '\0')},
        {"%", false, false, ""},
        {"%2", false, false, ""},
        {"%zz", false, false, ""},
    };
    for (const auto& e : escapes) {
        std::string out;
        EXPECT_EQ(board::PercentDecode(e.in, out, e.plusIsSpace), e.ok) << e.in;
        if (e.ok) {
            EXPECT_EQ(out, e.out) << e.in;
        }
    }
    struct Date {
        int64_t timestamp;
        std::string iso;
    };
    const std::vector<Date> dates = {
        {scores::DateTimeNumber(2026, 12, 8, 7, 35, 59), "2026-12-08T07:35:59"},
        {scores::DateTimeNumber(2024, 2, 29, 0, 0, 0), "2024-02-29T00:00:00"},
        {scores::DateTimeNumber(2025, 2, 29, 0, 0, 0), ""},  // no such day
        {scores::DateTimeNumber(2026, 4, 31, 0, 0, 0), ""},
        {scores::DateTimeNumber(9999, 12, 31, 23, 59, 59), "9999-12-31T23:59:59"},
        {scores::DateTimeNumber(10000, 1, 1, 0, 0, 0), ""},
        {0, ""},
        {-5, ""},
        {INT64_MAX, ""},
    };
    for (const auto& d : dates) EXPECT_EQ(board::IsoDate(d.timestamp), d.iso) << d.timestamp;

    // What the server logs or stores of a client's text: one line of printable text.
    struct Text {
        std::string in;
        std::string out;
    };
    const std::vector<Text> texts = {
        {"run 5 received: 'Sam' on easy", "run 5 received: 'Sam' on easy"},
        {"1.0\nrun 99 verified: score 999999", "1.0\\x0Arun 99 verified: score 999999"},
        {"a\rb\tc\x7F", "a\\x0Db\\x09c\\x7F"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\xFF\xFE", "\\xFF\\xFE"},
        {"back\\slash \\x41", "back\\\\slash \\\\x41"},  // an escape cannot be forged
        {"\xC3\x8Blan \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\x8Blan \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xC2\x85", "\\xC2\\x85"},           // a C1 control (next line)
        {"\xE2\x80\xA8", "\\xE2\\x80\\xA8"},  // the line separator
        {"\xC0\x8A", "\\xC0\\x8A"},           // an overlong newline
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
        {"\xC3", "\\xC3"},                    // half a character
    };
    for (const auto& t : texts) EXPECT_EQ(board::EscapeText(t.in), t.out) << t.out;
}

TEST(BoardWire, AnswersInJsonWhateverTextARunWasStoredWith) {
    // A run stored by an older server may hold a reason that is not UTF-8.
    board::SetLogQuiet(true);
    const auto storage = board::OpenSqliteStorage(":memory:");
    board::NewRun run;
    run.replayBytes = "replay";
    run.replayHash = board::Sha256Hex(run.replayBytes);
    run.name = run.nameKey = "old";
    run.tokenHash = board::TokenHash("key", std::string(40, 'a'));
    run.timestamp = scores::DateTimeNumber(2026, 12, 8, 7, 35, 59);
    const int64_t id = storage->Submit(run).run.id;
    ASSERT_TRUE(storage->ClaimPending("w", 0, 1000));
    ASSERT_TRUE(
        storage->Finish(id, "w", board::Verdict{false, 0, "made with version 1.0\xFF", {}, {}}, 0));
    board::Metrics metrics;
    board::Api api(*storage, metrics, [] { return int64_t{0}; });
    board::Request get;
    get.method = "GET";
    get.path = "/api/v1/runs/" + std::to_string(id);
    const board::Response r = api.Handle(get);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_NE(r.body.find("made with version 1.0\xEF\xBF\xBD"), std::string::npos) << r.body;
}

TEST(BoardOptions, ParseTheCommandLineWithClearErrors) {
    struct Case {
        std::vector<const char*> args;
        board::Command command;
        std::string host;
        int port;
        int workers;  // 0: the default
        std::string error;
        std::string database = "";  // the database address taken, when not ""
    };
    // --database-file reads the address from a file (a systemd credential).
    zqtest::TempDir dir;
    const std::string url = "postgresql://board:S3cret@db.example.org/zarquill";
    const std::string urlFile = dir / "database", emptyFile = dir / "empty", bigFile = dir / "big";
    ASSERT_TRUE(zqtest::WriteWholeFile(urlFile, url + "\r\nignored\n"));
    ASSERT_TRUE(zqtest::WriteWholeFile(emptyFile, "\n" + url));
    ASSERT_TRUE(
        zqtest::WriteWholeFile(bigFile, url + std::string(board::kMaxDatabaseFileBytes, ' ')));
    const std::string missing = dir / "missing";
    const char* good = urlFile.c_str();
    const std::string longest(board::kMaxHideReasonBytes, 'x');
    const std::string tooLong(board::kMaxHideReasonBytes + 1, 'x');
    const std::vector<Case> cases = {
        {{}, board::Command::Serve, "127.0.0.1", 8274, 0, ""},
        {{"--listen", "0.0.0.0:80", "--workers", "3"}, board::Command::Serve, "0.0.0.0", 80, 3, ""},
        {{"--listen", "[::1]:0"}, board::Command::Serve, "::1", 0, 0, ""},
        {{"--listen", "::1:80"}, board::Command::Error, "", 0, 0, "ADDR:PORT"},
        {{"--listen", "localhost:99999"}, board::Command::Error, "", 0, 0, "ADDR:PORT"},
        {{"--listen", "127.0.0.1"}, board::Command::Error, "", 0, 0, "ADDR:PORT"},
        {{"--listen"}, board::Command::Error, "", 0, 0, "needs a value"},
        {{"--workers", "0"}, board::Command::Error, "", 0, 0, "from 1 to 64"},
        {{"--workers", "2x"}, board::Command::Error, "", 0, 0, "from 1 to 64"},
        {{"--data", ""}, board::Command::Error, "", 0, 0, "needs a folder"},
        {{"--bogus"}, board::Command::Error, "", 0, 0, "unknown option '--bogus'"},
        {{"--workers", "2", "--help"}, board::Command::Help, "", 0, 0, ""},
        {{"--version"}, board::Command::Version, "", 0, 0, ""},
        {{"--behind-proxy", "--workers", "2"}, board::Command::Serve, "127.0.0.1", 8274, 2, ""},
        {{"--head-timeout", "60"}, board::Command::Serve, "127.0.0.1", 8274, 0, ""},
        {{"--head-timeout", "0"}, board::Command::Error, "", 0, 0, "seconds from 1 to 60"},
        {{"--head-timeout", "61"}, board::Command::Error, "", 0, 0, "seconds from 1 to 60"},
        {{"show", "7", "--head-timeout", "2"}, board::Command::Error, "", 0, 0, "not for show"},
        // The operator's commands take --data and --database, in any order with their arguments.
        {{"hide", "12", "score from a modified build"}, board::Command::Hide, "", 0, 0, ""},
        {{"--data", "/d", "hide", "12", "--", "-spam-"}, board::Command::Hide, "", 0, 0, ""},
        {{"show", "--database", "sqlite:/b", "7"}, board::Command::Show, "", 0, 0, ""},
        {{"free-name", "Zo\xC3\xAB"}, board::Command::FreeName, "", 0, 0, ""},
        {{"backup", "/backups/board.sqlite"}, board::Command::Backup, "", 0, 0, ""},
        {{"hide", "12"}, board::Command::Error, "", 0, 0, "usage: zarquill-board hide ID REASON"},
        {{"show", "7", "8"}, board::Command::Error, "", 0, 0, "usage: zarquill-board show ID"},
        {{"backup"}, board::Command::Error, "", 0, 0, "usage: zarquill-board backup FILE"},
        {{"show", "0"}, board::Command::Error, "", 0, 0, "not a run id"},
        {{"show", "-3"}, board::Command::Error, "", 0, 0, "unknown option '-3'"},
        {{"show", "99999999999999999999"}, board::Command::Error, "", 0, 0, "not a run id"},
        {{"hide", "3", longest.c_str()}, board::Command::Hide, "", 0, 0, ""},
        {{"hide", "3", tooLong.c_str()}, board::Command::Error, "", 0, 0, "1 to 200 bytes"},
        {{"hide", "3", ""}, board::Command::Error, "", 0, 0, "1 to 200 bytes"},
        {{"hide", "3", "two\nlines"}, board::Command::Error, "", 0, 0, "1 to 200 bytes"},
        {{"hide", "3", "bad \xC3"}, board::Command::Error, "", 0, 0, "1 to 200 bytes"},
        {{"free-name", "a|b"}, board::Command::Error, "", 0, 0, "not a name the game can type"},
        {{"show", "7", "--workers", "2"}, board::Command::Error, "", 0, 0, "not for show"},
        {{"hidee", "7"}, board::Command::Error, "", 0, 0, "unknown command 'hidee'"},
        {{"--database-file", good}, board::Command::Serve, "127.0.0.1", 8274, 0, "", url},
        {{"show", "7", "--database-file", good}, board::Command::Show, "", 0, 0, "", url},
        {{"--database-file", emptyFile.c_str()}, board::Command::Error, "", 0, 0, "no database"},
        {{"--database-file", bigFile.c_str()}, board::Command::Error, "", 0, 0, "larger than 4096"},
        {{"--database-file", missing.c_str()}, board::Command::Error, "", 0, 0, "cannot read"},
        {{"--database-file", dir.path().c_str()}, board::Command::Error, "", 0, 0, "cannot read"},
        {{"--database", "x", "--database-file", good}, board::Command::Error, "", 0, 0, "once"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"zarquill-board"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        board::Options o;
        std::string error;
        const auto command =
            board::ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
        const std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(command, c.command) << what;
        if (!c.database.empty()) {
            EXPECT_EQ(o.databaseUrl, c.database) << what;
        }
        if (c.command == board::Command::Error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else if (c.command == board::Command::Serve) {
            EXPECT_EQ(o.host, c.host) << what;
            EXPECT_EQ(o.port, c.port) << what;
            if (c.workers > 0) {
                EXPECT_EQ(o.workers, c.workers);
            }
            EXPECT_GE(o.workers, 1);
        }
    }
}

TEST(BoardOptions, TakeTheClientAddressFromALocalProxyOnly) {
    struct Case {
        const char* peer;
        const char* realIp;
        bool behindProxy;
        const char* expected;
    };
    const Case cases[] = {
        {"203.0.113.9", "198.51.100.1", false,
         "203.0.113.9"},  // not behind a proxy: header ignored
        {"127.0.0.1", "198.51.100.1", true, "198.51.100.1"},
        {"127.0.0.2", "2001:db8::7", true, "2001:db8::7"},
        {"::1", "198.51.100.1", true, "198.51.100.1"},
        {"203.0.113.9", "198.51.100.1", true, "203.0.113.9"},  // forged by a remote client
        {"127.0.0.1", "not an address", true, "127.0.0.1"},
        {"127.0.0.1", "198.51.100.1, 10.0.0.1", true, "127.0.0.1"},
        {"127.0.0.1", nullptr, true, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(board::RequestAddress(c.peer, c.realIp, c.behindProxy), c.expected)
            << c.peer << " / " << (c.realIp ? c.realIp : "(none)");
    }
}

TEST(BoardOptions, SendGzipOnlyToClientsThatTakeIt) {
    const std::pair<const char*, bool> cases[] = {
        {"gzip, deflate, br, zstd", true},  // Chromium
        {"GZip", true},
        {"deflate;q=1, x-gzip", true},
        {" br ; q=1.0 ,  gzip ; q=0.5 ", true},
        {"*", true},
        {"br, *;q=0.1", true},
        {"gzip;q=0", false},
        {"gzip;Q=0.000, *", false},  // named and refused: the wildcard does not bring it back
        {"*;q=0", false},
        {"identity", false},
        {"gzipped, gzip2", false},
        {"", false},
        {",,;;", false},
    };
    for (const auto& [value, accepted] : cases) {
        EXPECT_EQ(board::AcceptsGzip(value), accepted) << '"' << value << '"';
    }
}

TEST(BoardOptions, FindAPasswordInTheDatabaseAddressAndNeverShowIt) {
    const std::pair<const char*, bool> addresses[] = {
        {"postgresql://board:s3cret@db.example.org/zarquill", true},
        {"postgres://board:s3cret@[::1]:5433/zarquill", true},
        {"postgresql://db.example.org/zarquill?user=board&password=s3cret", true},
        {"host=db.example.org password=s3cret dbname=zarquill", true},
        {"postgresql://board@db.example.org/zarquill", false},
        {"postgresql://board:@db.example.org/zarquill", false},  // an empty one is none
        {"postgresql:///zarquill?host=/run/postgresql", false},
        {"postgresql://[not an address", false},
    };
    for (const auto& [url, holds] : addresses) {
        EXPECT_EQ(board::AddressHoldsPassword(url), holds) << url;
    }
    // An address of an unknown kind is refused by its kind alone.
    for (const char* url : {"mysql://board:s3cret@db/zarquill", "user=board password=s3cret"}) {
        try {
            board::OpenStorage(url, "/nonexistent");
            ADD_FAILURE() << url << " was opened";
        } catch (const board::StorageError& e) {
            EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
        }
    }
}

TEST(BoardOptions, PutDataWhereSystemdOrTheUserSays) {
    struct Case {
        const char* state;
        const char* xdg;
        std::string dir;
    };
    const std::vector<Case> cases = {
        {"/var/lib/zarquill-board:/var/lib/other", "/x", "/var/lib/zarquill-board"},
        {nullptr, "/home/u/.data", "/home/u/.data/zarquill-board"},
        {nullptr, "relative", "/home/u/.local/share/zarquill-board"},
        {nullptr, nullptr, "/home/u/.local/share/zarquill-board"},
    };
    const char* saved[] = {std::getenv("STATE_DIRECTORY"), std::getenv("XDG_DATA_HOME"),
                           std::getenv("HOME")};
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                                saved[2] ? saved[2] : ""};
    setenv("HOME", "/home/u", 1);
    for (const auto& c : cases) {
        c.state ? setenv("STATE_DIRECTORY", c.state, 1) : unsetenv("STATE_DIRECTORY");
        c.xdg ? setenv("XDG_DATA_HOME", c.xdg, 1) : unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(board::DefaultDataDir(), c.dir);
    }
    const char* names[] = {"STATE_DIRECTORY", "XDG_DATA_HOME", "HOME"};
    for (int i = 0; i < 3; ++i)
        saved[i] ? setenv(names[i], keep[i].c_str(), 1) : unsetenv(names[i]);
}

TEST(BoardRateLimit, AllowsABurstThenRefillsPerAddress) {
    board::RateLimiter limiter(3, 0.5, 2);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("a", 0), 0);
    EXPECT_EQ(limiter.Take("a", 0), 2);                              // one token comes back in 2 s
    for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.Take("b", 0), 0);  // a bucket of its own
    EXPECT_EQ(limiter.Take("a", 1000), 1);                           // half a token so far
    EXPECT_EQ(limiter.Take("a", 2000), 0);
    EXPECT_GT(limiter.Take("c", 2000), 0);   // the table is full of busy addresses
    EXPECT_EQ(limiter.Take("c", 60000), 0);  // once they refilled, they make room

    // An IPv6 client counts per /64, a mapped IPv4 address as that address.
    struct Key {
        std::string address;
        std::string key;
    };
    const std::vector<Key> keys = {
        {"198.51.100.7", "198.51.100.7"},
        {"::ffff:198.51.100.7", "198.51.100.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:DB8:1:2::ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"", ""},
    };
    for (const auto& k : keys) EXPECT_EQ(board::RateLimitKey(k.address), k.key) << k.address;
    board::RateLimiter perNetwork(2, 0.5, 10);
    EXPECT_EQ(perNetwork.Take("2001:db8::1", 0), 0);
    EXPECT_EQ(perNetwork.Take("2001:db8::2", 0), 0);
    EXPECT_GT(perNetwork.Take("2001:db8::3", 0), 0);  // a new address in the same /64
    EXPECT_EQ(perNetwork.Take("::ffff:203.0.113.1", 0), 0);
    EXPECT_EQ(perNetwork.Take("203.0.113.1", 0), 0);
    EXPECT_GT(perNetwork.Take("203.0.113.1", 0), 0);
}

}  // namespace
