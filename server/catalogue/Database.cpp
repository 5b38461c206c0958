/*
 * Runs SQL through libpq as plain text, prepared statements or COPY streams, and hands each reply
 * back as a Result that frees it. Database failures come back as values, with libpq's message
 * folded to one line. A connection handles one command at a time, so the COPY methods drain all
 * replies before they return. Notifications arrive on the same socket and wait inside libpq until
 * they are taken, which is why waiting looks there before it polls.
 */
#include "server/catalogue/Database.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <charconv>
#include <utility>

namespace catalogue {
namespace {

// libpq's messages run over several indented lines; a log line is one.
std::string OneLine(const char* text) {
    // A run of blanks is only remembered, and written as one space when another character follows,
    // so blanks at either end vanish: a text of two lines, "a" and an indented "b", gives "a b".
    std::string out;
    bool space = false;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '\n' || *c == '\t' || *c == '\r' || *c == ' ') {
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(*c);
    }
    return out;
}

}  // namespace

// Takes ownership of the reply, which the destructor clears. A null reply, which libpq gives when
// it cannot even build one, becomes a failed Result with its own message.
Result::Result(pg_result* result) : result_(result) {
    if (!result) {
        error_ = "no reply from the database";
        return;
    }
    auto status = PQresultStatus(result);
    // The two COPY states count as success because CopyIn and CopyOut start with a PQexec that
    // answers with one of them.
    ok_ = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN || status == PGRES_COPY_OUT;
    if (!ok_) {
        error_ = OneLine(PQresultErrorMessage(result));
    }
}

// The source is left with a null pointer, so the reply is cleared once, by the new owner.
Result::Result(Result&& other) noexcept
    : result_(std::exchange(other.result_, nullptr)), ok_(other.ok_), error_(std::move(other.error_)) {}

Result& Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        if (result_) PQclear(result_);
        result_ = std::exchange(other.result_, nullptr);
        ok_ = other.ok_;
        error_ = std::move(other.error_);
    }
    return *this;
}

Result::~Result() {
    if (result_) PQclear(result_);
}

int Result::rows() const { return result_ ? PQntuples(result_) : 0; }
int Result::columns() const { return result_ ? PQnfields(result_) : 0; }
// A Result without a reply answers null for any cell, in line with its zero rows and empty texts.
bool Result::IsNull(int row, int column) const { return !result_ || PQgetisnull(result_, row, column); }

// The view points into the reply's own memory, so it must not outlive this Result; String() makes
// a copy. SQL null reads as an empty text here, and only IsNull tells the two apart.
std::string_view Result::Text(int row, int column) const {
    if (!result_) return {};
    return {PQgetvalue(result_, row, column), static_cast<size_t>(PQgetlength(result_, row, column))};
}

int Result::Int(int row, int column) const {
    auto text = Text(row, column);
    int value = 0;
    // from_chars leaves `value` at 0 when the text is empty, not a number or out of range, so SQL
    // null also reads as 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

long long Result::Int64(int row, int column) const {
    auto text = Text(row, column);
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::unique_ptr<Connection> Connection::Open(const std::string& conninfo, std::string* error) {
    // The defaults come first: what `conninfo` (expanded in place of dbname) says wins.
    const char* keys[] = {"keepalives",
                          "keepalives_idle",
                          "keepalives_interval",
                          "keepalives_count",
                          "tcp_user_timeout",
                          "connect_timeout",
                          "dbname",
                          nullptr};
    // With these defaults an idle peer that vanished is given up after 5 s of silence and three
    // probes 2 s apart, about 11 s. tcp_user_timeout is in milliseconds, connect_timeout in
    // seconds.
    const char* values[] = {"1", "5", "2", "3", "10000", "10", conninfo.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 1);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // A failed attempt still returns an object that holds the message, so the text is copied
        // out before PQfinish frees it.
        if (error) *error = conn ? OneLine(PQerrorMessage(conn)) : "out of memory";
        if (conn) PQfinish(conn);
        return nullptr;
    }
    // Notices (a NOTICE from a migration's DROP, say) are not errors: keep them off stderr.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return std::unique_ptr<Connection>(new Connection(conn));
}

Connection::~Connection() { PQfinish(conn_); }

// PQexec accepts several statements in one string but returns only the last reply; it stops at the
// first statement that fails, and that failure is then the reply.
Result Connection::Run(const std::string& sql) { return Result(PQexec(conn_, sql.c_str())); }

bool Connection::Prepare(const std::string& name, const std::string& sql, std::string* error) {
    // The name alone decides: a second call with the same name and other SQL keeps the first
    // statement. A failed attempt is not recorded, so it may be tried again.
    if (std::find(prepared_.begin(), prepared_.end(), name) != prepared_.end()) return true;
    Result result(PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr));
    if (!result.ok()) {
        if (error) *error = name + ": " + result.error();
        return false;
    }
    prepared_.push_back(name);
    return true;
}

Result Connection::Exec(const std::string& name, const std::vector<Param>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // The pointers borrow the strings in `params`, which outlive the call; a null pointer is how
    // libpq takes SQL null. The null length and format arrays below mean that all values travel as
    // text.
    for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
    return Result(PQexecPrepared(conn_, name.c_str(), static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
}

Result Connection::CopyIn(const std::string& command, const std::string& rows) {
    Result start(PQexec(conn_, command.c_str()));
    if (!start.ok()) return start;
    // In pieces: one call with hundreds of megabytes would hold them twice.
    constexpr size_t kPiece = 1 << 20;
    // Pieces may cut a row anywhere, since the server joins the stream again. Rows of 2.5 MiB go
    // as 1, 1 and 0.5 MiB, and no piece can overflow the int that libpq takes.
    for (size_t at = 0; at < rows.size(); at += kPiece) {
        int size = static_cast<int>(std::min(kPiece, rows.size() - at));
        if (PQputCopyData(conn_, rows.data() + at, size) != 1) break;
    }
    // This runs after a failed piece too: the COPY has to be ended before its replies can be read.
    PQputCopyEnd(conn_, nullptr);
    // Replies are read until libpq returns null, or the connection would still count as busy and
    // refuse the next command. Errors in the rows show up here, not while sending.
    Result last;
    while (PGresult* r = PQgetResult(conn_)) last = Result(r);
    return last;
}

std::optional<std::string> Connection::CopyOut(const std::string& command, std::string* error) {
    Result start(PQexec(conn_, command.c_str()));
    if (!start.ok()) {
        if (error) *error = start.error();
        return std::nullopt;
    }
    std::string rows;
    char* buffer = nullptr;
    int size;
    // A positive size is one row in a buffer that must be freed with PQfreemem; -1 is the regular
    // end and -2 a failure. The last size is kept for the test after the loop.
    while ((size = PQgetCopyData(conn_, &buffer, 0)) > 0) {
        rows.append(buffer, static_cast<size_t>(size));
        PQfreemem(buffer);
    }
    Result last;
    while (PGresult* r = PQgetResult(conn_)) last = Result(r);
    // The stream and the final reply can fail separately. When only the stream did, the message
    // comes from the connection.
    if (size == -2 || !last.ok()) {
        if (error) *error = last.ok() ? LastError() : last.error();
        return std::nullopt;
    }
    return rows;
}

void Connection::TakeNotifications(std::vector<Notification>& out) {
    // Reads what has already arrived without blocking; PQnotifies then hands over one notice at a
    // time, to be freed here. `out` is added to, not cleared.
    PQconsumeInput(conn_);
    while (PGnotify* n = PQnotifies(conn_)) {
        out.push_back({n->relname, n->extra ? n->extra : ""});
        PQfreemem(n);
    }
}

bool Connection::WaitNotifications(std::chrono::milliseconds timeout, std::vector<Notification>& out) {
    size_t before = out.size();
    // Notices that came in with an earlier reply already sit in libpq's memory, where poll would
    // not see them, so they are taken before any waiting.
    TakeNotifications(out);
    if (out.size() > before) return true;
    pollfd fd{PQsocket(conn_), POLLIN, 0};
    if (fd.fd < 0) return false;
    int ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
    // A signal can interrupt poll, which is no fault of the connection, so the connection's own
    // state decides.
    if (ready < 0) return Healthy();
    if (ready > 0) {
        if (!PQconsumeInput(conn_)) return false;
        TakeNotifications(out);
    }
    // True says only that the connection holds, also after a timeout; whether notices came shows
    // in `out`.
    return Healthy();
}

bool Connection::Healthy() const { return PQstatus(conn_) == CONNECTION_OK; }

std::string Connection::LastError() const { return OneLine(PQerrorMessage(conn_)); }

// The null marker is written unescaped, while a value that really reads backslash N gets its
// backslash doubled, so the two stay distinct. Escaping tab and newline keeps a value from ending
// its field or row early.
void CopyField(std::string& out, const Param& value, bool last) {
    if (!value) {
        out += "\\N";
    } else {
        for (char c : *value) {
            switch (c) {
                case '\\':
                    out += "\\\\";
                    break;
                case '\t':
                    out += "\\t";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                default:
                    out.push_back(c);
            }
        }
    }
    out.push_back(last ? '\n' : '\t');
}

}  // namespace catalogue
