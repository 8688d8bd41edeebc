// The board's storage: one interface that the SQLite and PostgreSQL backends
// implement, so the routes and the workers never see which one runs. Runs are
// inserted with their replay bytes in one transaction; a worker claims a
// pending run with a lease and finishes it only while it still holds the
// claim, so every run is verified exactly once and none is stranded by a
// server that dies. Every call is safe from several threads at once.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/copies.h"

namespace board {

// A failure of the database itself (disk full, lost connection); the routes answer 503.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class RunState { Pending, Verified, Rejected };

// Returns "pending", "verified" or "rejected".
const char* RunStateName(RunState state);

// A run as received, with the facts its replay's header claims.
struct NewRun {
    std::string replayHash;   // SHA-256 of bytes, hex
    std::string replayBytes;  // the file as received
    std::string name;         // UTF-8
    std::string nameKey;      // NameKey of the name
    std::string tokenHash;    // keyed hash of the sender's token
    int difficulty = 0;       // 0 easy, 1 medium, 2 hard
    int64_t claimedScore = 0;
    int64_t frames = 0;
    int64_t timestamp = 0;   // the run's date-time number
    int64_t receivedAt = 0;  // milliseconds since the epoch
    // The replay's check values, which tell its game from a copy's.
    std::vector<uint32_t> checks;
};

// A stored run.
struct Run {
    int64_t id = 0;
    std::string name;
    int difficulty = 0;
    int64_t claimedScore = 0;
    std::optional<int64_t> score;  // the simulated score, once verified or rejected
    int64_t frames = 0;
    int64_t timestamp = 0;
    RunState state = RunState::Pending;
    std::string reason;                   // why it was rejected
    std::optional<int64_t> firstBadStep;  // the first step that desynchronised
    std::optional<int64_t> verifiedAt;    // milliseconds since the epoch
    std::string replayHash;
    std::string hiddenReason;          // why an operator hid it ("" when shown)
    std::optional<int64_t> hiddenAt;   // when, in milliseconds since the epoch
};

enum class SubmitOutcome {
    Created,    // a new pending run
    Existing,   // the same bytes were received before: that run
    NameTaken,  // the name belongs to another token; nothing stored
    // The same game as an earlier run (its check values agree) that another
    // token sent first: run is that original; nothing stored. The same
    // game from the original's own token is Existing with the original.
    Copy,
    // Starts with the scoring opening of an earlier run that another token
    // sent first (see copies.h): run is that original; nothing stored.
    OpeningCopy,
};

struct SubmitResult {
    SubmitOutcome outcome = SubmitOutcome::Created;
    Run run;  // the new, existing or copied run (empty for NameTaken)
};

// A run a worker holds the claim on.
struct ClaimedRun {
    int64_t id = 0;
    std::string replayBytes;
    int attempts = 0;  // claims so far, this one included
};

// The first check values of a run's inputs played under another rules
// version than its own: what the run would be, re-recorded under those rules.
struct OtherRulesChecks {
    uint32_t rules = 0;
    int64_t count = 0;            // the check values of that whole game
    std::vector<uint32_t> first;  // its first CopyAgreement(count) values
};

// What a verification concluded.
struct Verdict {
    bool verified = false;
    int64_t score = 0;
    std::string reason;
    std::optional<int64_t> firstBadStep;
    // The index of the first check value taken with points on the score, as
    // the re-simulation confirmed it: -1 when it never scored at one, nullopt
    // when the run was not re-simulated.
    std::optional<int64_t> scoredFrom;
};

// An earlier run that a run copies: its game under other rules, or its scoring opening.
struct EarlierCopy {
    int64_t original = 0;
    bool sameOwner = false;  // the token owning the run's name owns the original's too
    bool opening = false;    // the run starts with the original's scoring opening
};

// A name's best shown verified run on a board, as the ranking holds it.
struct RankedRun {
    int64_t id = 0;  // 0: the name has no such run on this board any more
    int difficulty = 0;
    std::string nameKey;
    std::string name;
    int64_t score = 0;
    int64_t verifiedAt = 0;
    int64_t frames = 0;
    int64_t timestamp = 0;
};

// The ranking's changes after a version, and the version they bring it to.
struct RankingChanges {
    int64_t version = 0;
    // In chunks: the first load of a large ranking grows it without ever
    // holding a copy of it beside it, as a vector growing would.
    std::deque<RankedRun> bests;
};

// Reads of runs and of players' pages on a database connection of one event
// loop's own, never blocking it: reads are queued, the ones that arrive while
// a statement is out go together in the next, and the loop calls Pump
// whenever Socket() is ready as Pump last asked (Pump reads until the socket
// holds nothing more, so an edge-triggered loop may wait on it). Answers are
// given inside Pump, on the loop's thread. Used by one thread only.
class ReadChannel {
  public:
    // What Pump waits for: nothing (no read is out), the socket to be
    // readable or writable, or (Again) only its turn to be called again.
    enum class Wait { Nothing, Read, Write, Again };
    // A run (nullopt: no such run), or ok false when the read failed.
    using RunDone = std::function<void(bool ok, std::optional<Run> run)>;
    // A player's page as Storage::PlayerRuns gives it, or ok false when the read failed.
    using PageDone = std::function<void(bool ok, std::vector<Run> runs)>;

    virtual ~ReadChannel() = default;
    virtual void FindRun(int64_t id, RunDone done) = 0;
    virtual void PlayerRuns(const std::string& nameKey, int limit, int64_t offset,
                            PageDone done) = 0;
    // Sends what is queued and takes what has arrived, answering reads.
    virtual Wait Pump() = 0;
    // Returns the connection's socket.
    virtual int Socket() const = 0;
    // Returns true once the connection broke: every read queued was answered
    // with a failure, and the channel takes no more.
    virtual bool Broken() const = 0;
};

class Storage {
  public:
    virtual ~Storage() = default;

    // Returns a new channel for reads that must not block their thread, or
    // null when this storage's reads are as good in place (a local database);
    // throws StorageError when it cannot connect.
    virtual std::unique_ptr<ReadChannel> OpenReadChannel() { return nullptr; }

    // Returns the server's secret key for token hashes, made once and kept in
    // the database so that servers sharing it agree.
    virtual std::string ServerKey() = 0;
    // Stores a run with its replay, or finds the run already received with the
    // same bytes or the same game (see copies.h); the name is bound to the
    // token on its first run.
    virtual SubmitResult Submit(const NewRun& run) = 0;
    // Returns a run by id.
    virtual std::optional<Run> FindRun(int64_t id) = 0;
    // Returns the stored replay bytes of a run.
    virtual std::optional<std::string> ReplayBytes(int64_t id) = 0;
    // Returns the ranking's rows changed after version since (all of them
    // for 0, in board order): each name's best shown verified run per
    // difficulty, or its removal. The ranking changes with verdicts and moderation.
    virtual RankingChanges RankingSince(int64_t since) = 0;
    // Returns a name's shown verified runs (by its key), highest score first,
    // read from one index: what a player's page shows of them (no replay
    // hash; no reason or hiding, which such runs never have).
    virtual std::vector<Run> PlayerRuns(const std::string& nameKey, int limit, int64_t offset) = 0;
    // Claims the oldest pending run that nobody holds (or whose claim has
    // expired) for holder until now + leaseMs; counts the attempt. PostgreSQL
    // reads now from the database's clock instead, so that servers whose
    // clocks differ agree on when a claim ends. A claim
    // neither finished nor released (its verifier crashed, its server died)
    // is claimed again once it expires.
    virtual std::optional<ClaimedRun> ClaimPending(const std::string& holder, int64_t now,
                                                   int64_t leaseMs) = 0;
    // Returns the oldest run before run id, on its difficulty, that starts
    // with the run's scoring opening (when given), else that one of its games
    // under other rules copies (see copies.h); nullopt for none. Waits for
    // submissions of such a copy that are being stored.
    virtual std::optional<EarlierCopy> FindEarlierCopy(
        int64_t id, const std::vector<OtherRulesChecks>& games,
        const std::optional<ScoringOpening>& opening = std::nullopt) = 0;
    // Returns the oldest finished run after id whose scoring opening is not
    // known (it was finished by an older server), with its replay; nullopt for none.
    virtual std::optional<ClaimedRun> UnscoredRun(int64_t after) = 0;
    // Stores where a finished run first scored (see Verdict::scoredFrom; -1
    // for never) unless that is known already.
    virtual void KeepScoring(int64_t id, int64_t scoredFrom) = 0;
    // Stores a verdict if holder still holds the claim, with where the run
    // first scored (when the verdict knows), and the name's new best when the run beats it; false when it does not hold the claim
    // (the run was finished or claimed by another meanwhile).
    virtual bool Finish(int64_t id, const std::string& holder, const Verdict& verdict,
                        int64_t now) = 0;
    // Extends holder's claim to now + leaseMs (now from the database's clock
    // on PostgreSQL); false when it no longer holds it (the run was finished,
    // released or claimed by another).
    virtual bool Renew(int64_t id, const std::string& holder, int64_t now, int64_t leaseMs) = 0;
    // Gives a claim back so the run is pending for anyone at once; the
    // attempt is not counted (the run was not at fault: the server stops, or
    // could not start a verification).
    virtual void Release(int64_t id, const std::string& holder) = 0;
    // Hides a run from the boards and its player's page (the name's best is
    // then its best remaining run) and records the action; false: no such run.
    virtual bool Hide(int64_t id, const std::string& reason, int64_t now) = 0;
    // Shows a hidden run again and records the action; false: no such run.
    virtual bool Show(int64_t id, int64_t now) = 0;
    // Returns every hidden run with its reason and time, the latest hidden
    // first: the operator's list, which the public never sees.
    virtual std::vector<Run> HiddenRuns() = 0;
    // Unbinds a name from its token (the next token to send a run under it
    // takes it; its runs stay) and records the action; false: not bound.
    virtual bool FreeName(const std::string& nameKey, int64_t now) = 0;
    // Returns the number of pending runs.
    virtual int64_t CountPending() = 0;
    // Returns true when the database answers.
    virtual bool Healthy() = 0;
};

// Who opens a database: the server itself, or an operator's command working
// beside a running server (SQLite: no lock file taken, no claims released, no
// new database made).
enum class StorageUse { Server, Tool };

// Opens the storage a --database value names: "" or "sqlite:PATH" for SQLite
// (the file "board.sqlite" in dataDir when no path is given), "postgresql://…"
// for PostgreSQL. Creates and migrates the schema. Throws StorageError with a
// one-line reason when it cannot.
std::unique_ptr<Storage> OpenStorage(const std::string& databaseUrl, const std::string& dataDir,
                                     StorageUse use = StorageUse::Server);
// Returns the SQLite file a --database value names ("" for PostgreSQL or an unknown kind).
std::string SqlitePath(const std::string& databaseUrl, const std::string& dataDir);
// Opens SQLite storage on one database file (":memory:" for a private one).
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path,
                                           StorageUse use = StorageUse::Server);
// Opens PostgreSQL storage on a libpq address ("postgresql://USER:PASSWORD@HOST:PORT/DB");
// several servers may share one database.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url);
// Returns true when a PostgreSQL address carries a password (in its user
// part or as a parameter), which anyone on the machine can read from the
// server's command line.
bool AddressHoldsPassword(const std::string& url);

}  // namespace board
