#pragma once
// A thin hold on libpq: one connection, its prepared statements and its notifications.
// Queries run by name with parameters; the only text sent as SQL is the program's own
// (migrations and a few fixed commands), never anything a request or a file brought.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace catalogue {

// One reply of the server; empty (failed) when the query could not run.
class Result {
public:
    Result() = default;
    explicit Result(pg_result* result);
    Result(Result&&) noexcept;
    Result& operator=(Result&&) noexcept;
    ~Result();

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    int rows() const;
    int columns() const;
    bool IsNull(int row, int column) const;
    std::string_view Text(int row, int column) const;
    std::string String(int row, int column) const { return std::string(Text(row, column)); }
    int Int(int row, int column) const;
    long long Int64(int row, int column) const;
    bool Bool(int row, int column) const { return Text(row, column) == "t"; }

private:
    pg_result* result_ = nullptr;
    bool ok_ = false;
    std::string error_;
};

using Param = std::optional<std::string>;  // nullopt is SQL null

struct Notification {
    std::string channel;
    std::string payload;
};

class Connection {
public:
    // `conninfo` is a libpq connection string ("host=/path user=u dbname=d") or URI. Over
    // TCP a peer that vanished is noticed within about 15 s (keep-alives and a send timeout,
    // unless `conninfo` sets its own), so a query never waits on a dead connection for good.
    static std::unique_ptr<Connection> Open(const std::string& conninfo, std::string* error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The program's own SQL, possibly several statements (migrations, BEGIN, LISTEN).
    Result Run(const std::string& sql);
    // Prepares `sql` under `name` once per connection; later calls with the same name reuse it.
    bool Prepare(const std::string& name, const std::string& sql, std::string* error);
    Result Exec(const std::string& name, const std::vector<Param>& params = {});

    // COPY ... FROM STDIN of a fixed command; `rows` is COPY's text format, see CopyField.
    Result CopyIn(const std::string& command, const std::string& rows);
    // COPY (...) TO STDOUT of a fixed command: the rows in COPY's text format.
    std::optional<std::string> CopyOut(const std::string& command, std::string* error);

    // Waits up to `timeout` for the notifications of channels this connection LISTENs to;
    // false when the connection broke.
    bool WaitNotifications(std::chrono::milliseconds timeout, std::vector<Notification>& out);
    // The notifications already received, without waiting.
    void TakeNotifications(std::vector<Notification>& out);

    bool Healthy() const;
    std::string LastError() const;
    pg_conn* raw() { return conn_; }

private:
    explicit Connection(pg_conn* conn) : conn_(conn) {}
    pg_conn* conn_;
    std::vector<std::string> prepared_;
};

// Appends one field of COPY's text format: backslash, tab, newline and carriage return
// escaped; nullopt is \N.
void CopyField(std::string& out, const Param& value, bool last);

}  // namespace catalogue
