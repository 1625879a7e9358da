// Writers of several processes, and of several threads of one process,
// saving into one workspace file while other processes open, read, copy the
// log of and close it; what the writers reported as saved, and what a
// reader outside the library finds (shared_file_test.cpp, checkpoint
// stress tests).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

namespace gdbtest {

// How many rows each item has, and how long a text each row carries
// besides its name. Item i has `rows` rows, or where `more_rows` is set
// from 1 to 2 * `rows` rows as i goes (so that saves write logs of
// different lengths).
struct Items {
  int rows = 1;
  bool more_rows = false;
  int text = 0;
  int rows_of(int i) const { return more_rows ? 1 + (i * 7) % (2 * rows) : rows; }
};

class SharedFile : public Workspaces {
 protected:
  // The workspace of one case, with its table of items; no connection to
  // it is carried into the children.
  void make_file(const std::string& tag) {
    tag_ = tag;
    ComPtr<IWorkspace> ws = create("shared-" + tag);
    create_table(ws.get(), "ITEMS", {{"NAME", halvexFieldTypeString, 40}, {"TEXT", halvexFieldTypeString, 4000}});
  }
  std::string file() const { return path("shared-" + tag_ + ".mdb"); }
  std::string stop_file() const { return path("stop-" + tag_); }
  // One byte for each time an opener closed the file.
  std::string closes_file() const { return path("closes-" + tag_); }

  // One byte for each writer ready for its first save.
  std::string ready_file() const { return path("ready-" + tag_); }

  static std::int64_t size_of(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_size : 0;
  }
  static bool wait_for_size(const std::string& file, std::int64_t size) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (size_of(file) < size)
      if (std::chrono::steady_clock::now() > end)
        return false;
      else
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return true;
  }
  // Waits until every writer of every process is ready (has opened the
  // workspace and made its first check), and then until an opener has
  // opened and closed the file once more.
  bool all_ready_and_opener_came_round() const {
    const int ready = ::open(ready_file().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const bool told = ready >= 0 && ::write(ready, "x", 1) == 1;
    if (ready >= 0) ::close(ready);
    return told && wait_for_size(ready_file(), writers_) && wait_for_size(closes_file(), size_of(closes_file()) + 2);
  }

  // Saves `saves` items "<who>-<i>", each in an edit session of its own,
  // on a workspace opened by this thread. With `recheck`, each save comes
  // after the factory's check whether the file is a workspace, as code that
  // finds workspaces runs it on files that are open. The first save waits
  // until every writer is ready and an opener has come round once more.
  // Each save reported as done goes into
  // `report` as a line; false when a save failed.
  bool save_items(const std::string& who, int saves, bool recheck, int report, std::latch& opened, Items items) {
    CoInitialize(nullptr);
    bool ok = true;
    {
      ComPtr<IWorkspace> ws;
      ComPtr<ITable> t;
      ComPtr<IRowBuffer> buffer;
      const LONG name = [&] {
        if (FAILED(factory()->OpenFromFile(Bstr(file()), 0, ws.put())) ||
            FAILED(ws.as<IFeatureWorkspace>()->OpenTable(Bstr("ITEMS"), t.put())) ||
            FAILED(t->CreateRowBuffer(buffer.put())))
          return LONG(-1);
        return field_index(t.get(), "NAME");
      }();
      const LONG text = t ? field_index(t.get(), "TEXT") : -1;
      opened.arrive_and_wait();
      if (name < 0) ok = false;
      auto edit = ws.as<IWorkspaceEdit>();
      for (int i = 0; i < saves && ok; ++i) {
        const std::string item = who + "-" + std::to_string(i);
        VARIANT_BOOL is = VARIANT_FALSE;
        if (recheck && (FAILED(factory()->IsWorkspace(Bstr(file()), &is)) || is != VARIANT_TRUE)) ok = false;
        if (i == 0 && !all_ready_and_opener_came_round()) ok = false;
        ComPtr<ICursor> cursor;
        HRESULT hr = edit->StartEditing(VARIANT_FALSE);
        if (SUCCEEDED(hr)) hr = buffer->put_Value(name, *Variant(item.c_str()).get());
        if (SUCCEEDED(hr) && items.text > 0)
          hr = buffer->put_Value(text, *Variant(std::string(static_cast<std::size_t>(items.text), 'x').c_str()).get());
        if (SUCCEEDED(hr)) hr = t->Insert(VARIANT_TRUE, cursor.put());
        for (int row = 0; row < items.rows_of(i) && SUCCEEDED(hr); ++row) hr = cursor->InsertRow(buffer.get(), nullptr);
        if (SUCCEEDED(hr)) hr = cursor->Flush();
        cursor.reset();
        if (SUCCEEDED(hr)) hr = edit->StopEditing(VARIANT_TRUE);
        if (FAILED(hr)) {
          std::fprintf(stderr, "%s: 0x%08X %s\n", item.c_str(), static_cast<unsigned>(hr), error_text().c_str());
          ok = false;
          break;
        }
        const std::string line = item + "\n";
        if (::write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) ok = false;
      }
    }
    CoUninitialize();
    return ok;
  }

  // A process of `threads` writers; its exit code is 0 when every save
  // succeeded.
  pid_t start_writers(const std::string& who, int threads, int saves, bool recheck, Items items = {}) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    gdb::set_busy_timeout_ms(30000);
    const int report = ::open(path("saved-" + who).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Each thread opens the workspace after the one before it holds it, so
    // that every later open finds the file open in this process.
    std::vector<std::unique_ptr<std::latch>> opened;
    for (int i = 0; i < threads; ++i) opened.push_back(std::make_unique<std::latch>(2));
    std::vector<int> results(threads, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
      if (i > 0) opened[i - 1]->wait();
      workers.emplace_back([&, i] {
        const std::string name = who + "." + std::to_string(i);
        results[i] = save_items(name, saves, recheck, report, *opened[i], items) ? 0 : 1;
      });
      opened[i]->count_down();
    }
    for (auto& w : workers) w.join();
    int code = 0;
    for (int r : results) code |= r;
    ::_exit(code);
  }

  // A process that opens the file with plain SQLite, reads, and closes it,
  // again and again until the stop file appears.
  pid_t start_opener() {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int closes = ::open(closes_file().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    while (::access(stop_file().c_str(), F_OK) != 0) {
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "SELECT count(*) FROM ITEMS", nullptr, nullptr, nullptr);
      }
      sqlite3_close(db);
      if (::write(closes, "x", 1) != 1) ::_exit(1);
    }
    ::_exit(0);
  }

  // A process that opens the workspace and saves edit sessions that change
  // nothing, again and again until the stop file appears: each save copies
  // the log into the file, beside the writers' commits. `in_child` runs
  // first in the new process.
  pid_t start_copier(void (*in_child)() = nullptr) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (in_child) in_child();
    CoInitialize(nullptr);
    int code = 0;
    {
      ComPtr<IWorkspace> ws;
      if (FAILED(factory()->OpenFromFile(Bstr(file()), 0, ws.put()))) code = 1;
      auto edit = ws ? ws.as<IWorkspaceEdit>() : ComPtr<IWorkspaceEdit>();
      while (code == 0 && ::access(stop_file().c_str(), F_OK) != 0)
        if (FAILED(edit->StartEditing(VARIANT_FALSE)) || FAILED(edit->StopEditing(VARIANT_TRUE))) code = 1;
    }
    CoUninitialize();
    ::_exit(code);
  }

  // The items that the writers reported as saved.
  std::set<std::string> reported() const {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().filename().string().rfind("saved-" + tag_, 0) != 0) continue;
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) out.insert(line);
    }
    return out;
  }

  // The items in the file, as a reader that shares nothing with the writers
  // sees them.
  std::set<std::string> stored() const {
    std::set<std::string> out;
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT NAME FROM ITEMS", -1, &s, nullptr) == SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW) out.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }

  // The rows of each item, and the file's integrity check, as a process
  // that knows nothing of the library reads them with plain SQLite.
  std::map<std::string, int> read_from_outside(std::string& integrity) const {
    const std::string out = path("outside-" + tag_);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      sqlite3* db = nullptr;
      std::ofstream to(out);
      if (sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) ::_exit(1);
      for (const char* query : {"SELECT 'integrity', integrity_check FROM pragma_integrity_check",
                                "SELECT NAME, count(*) FROM ITEMS GROUP BY NAME"}) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &s, nullptr) != SQLITE_OK) ::_exit(1);
        while (sqlite3_step(s) == SQLITE_ROW)
          to << sqlite3_column_text(s, 0) << '\t' << sqlite3_column_text(s, 1) << '\n';
        sqlite3_finalize(s);
      }
      sqlite3_close(db);
      to.close();
      ::_exit(to ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "outside reader status " << status;
    std::map<std::string, int> rows;
    std::ifstream in(out);
    integrity.clear();
    for (std::string name, value; std::getline(in, name, '\t') && std::getline(in, value);) {
      if (name == "integrity")
        integrity += (integrity.empty() ? "" : " ") + value;
      else
        rows[name] = std::stoi(value);
    }
    return rows;
  }

  std::string tag_;
  int writers_ = 0;
};

}  // namespace gdbtest
