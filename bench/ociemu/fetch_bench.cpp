// Rates of the emulator's array insert (1,000,000 rows in arrays of 1,000) and
// array fetch (arrays of 100 rows) of five columns and, on the same table, of
// plain SQLite prepared statements: the emulator's overhead over its engine. The
// same fetch over rows whose amounts are 38-digit NUMBERs, kept exactly, shows what
// exact values cost that fetch.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using ociemu::bench::bench_database;
using ociemu::bench::Connection;
using ociemu::bench::filled_database_file;

// OCIEMU_BENCH_ROWS (a multiple of kInsertBatch) makes the table smaller, for runs under callgrind.
const int kRows = ociemu::bench::rows_from_environment("OCIEMU_BENCH_ROWS", 1000000);
constexpr int kInsertBatch = 1000;
constexpr int kFetchBatch = 100;
constexpr int kExactAmountSize = 48;

// Inserts kRows rows through array binds of kInsertBatch rows, committing once.
// Amounts are bound as doubles, or with exact_amounts as the text of 38-digit values that no
// double holds, into a column of unlimited precision.
void insert_rows(Connection& c, bool exact_amounts) {
  c.run(std::string("CREATE TABLE BENCH (ID NUMBER(10), NAME VARCHAR2(30), AMOUNT ") +
        (exact_amounts ? "NUMBER" : "NUMBER(12,2)") + ", CODE NUMBER(10), NOTE VARCHAR2(30))");
  OCIStmt* stmt = c.prepare("INSERT INTO BENCH VALUES (:1, :2, :3, :4, :5)");
  std::vector<int> ids(kInsertBatch), codes(kInsertBatch);
  std::vector<double> amounts(kInsertBatch);
  std::vector<char> names(kInsertBatch * 30), notes(kInsertBatch * 30), exact(kInsertBatch * kExactAmountSize);
  std::vector<ub2> name_lengths(kInsertBatch), note_lengths(kInsertBatch), exact_lengths(kInsertBatch);
  OCIBind* binds[5] = {};
  OCIBindByPos(stmt, &binds[0], c.err, 1, ids.data(), sizeof(int), SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
  OCIBindByPos(stmt, &binds[1], c.err, 2, names.data(), 30, SQLT_CHR, nullptr, name_lengths.data(), nullptr, 0, nullptr, 0);
  if (exact_amounts) {
    OCIBindByPos(stmt, &binds[2], c.err, 3, exact.data(), kExactAmountSize, SQLT_CHR, nullptr, exact_lengths.data(),
                 nullptr, 0, nullptr, 0);
  } else {
    OCIBindByPos(stmt, &binds[2], c.err, 3, amounts.data(), sizeof(double), SQLT_FLT, nullptr, nullptr, nullptr, 0,
                 nullptr, 0);
  }
  OCIBindByPos(stmt, &binds[3], c.err, 4, codes.data(), sizeof(int), SQLT_INT, nullptr, nullptr, nullptr, 0, nullptr, 0);
  OCIBindByPos(stmt, &binds[4], c.err, 5, notes.data(), 30, SQLT_CHR, nullptr, note_lengths.data(), nullptr, 0, nullptr, 0);
  c.insert_in_batches(stmt, kRows, kInsertBatch, [&](int first) {
    for (int i = 0; i < kInsertBatch; ++i) {
      int id = first + i;
      const auto at = size_t(i);
      ids[at] = id;
      codes[at] = id % 977;
      amounts[at] = id * 0.25;
      // 36 whole digits and the same quarters as the double amounts.
      exact_lengths[at] = static_cast<ub2>(std::snprintf(&exact[at * kExactAmountSize], kExactAmountSize,
                                                         "123456789012345678901234567890%06d.%02d", id, id % 4 * 25));
      name_lengths[at] = static_cast<ub2>(std::snprintf(&names[at * 30], 30, "name %d", id));
      note_lengths[at] = static_cast<ub2>(std::snprintf(&notes[at * 30], 30, "note %d", id % 1000));
    }
  });
}

void insert_rows(Connection& c) { insert_rows(c, false); }

const std::string& filled_database() {
  static const std::string path = filled_database_file("ociemu_bench_fetch.db", [](Connection& c) { insert_rows(c); });
  return path;
}

const std::string& database_of_exact_amounts() {
  static const std::string path =
      filled_database_file("ociemu_bench_fetch_exact.db", [](Connection& c) { insert_rows(c, true); });
  return path;
}

void BM_ArrayInsert(benchmark::State& state) {
  for (auto _ : state) {
    Connection c(bench_database("ociemu_bench_insert.db"));
    insert_rows(c);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ArrayInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same rows through SQLite's own prepared insert, one transaction, on a file in the same mode.
void BM_InsertStraightIntoSqlite(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(bench_database("ociemu_bench_raw_insert.db").c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE BENCH (ID NUMBER(10), NAME VARCHAR2(30), AMOUNT NUMBER(12,2), CODE NUMBER(10), "
                     "NOTE VARCHAR2(30))", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO BENCH VALUES (?1, ?2, ?3, ?4, ?5)", -1, &stmt, nullptr);
    char name[30], note[30];
    for (int id = 0; id < kRows; ++id) {
      sqlite3_bind_int(stmt, 1, id);
      sqlite3_bind_text(stmt, 2, name, std::snprintf(name, sizeof name, "name %d", id), SQLITE_STATIC);
      sqlite3_bind_double(stmt, 3, id * 0.25);
      sqlite3_bind_int(stmt, 4, id % 977);
      sqlite3_bind_text(stmt, 5, note, std::snprintf(note, sizeof note, "note %d", id % 1000), SQLITE_STATIC);
      if (sqlite3_step(stmt) != SQLITE_DONE) std::abort();
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_InsertStraightIntoSqlite)->Unit(benchmark::kMillisecond)->Iterations(1);

// One pass over every row, apart from the benchmark loop so that callgrind can count a pass
// alone (--toggle-collect='*fetch_pass_*'); amounts in elements of external type amount_dty;
// returns the rows fetched.
[[gnu::noinline]] int64_t fetch_pass_through_emulator(Connection& c, ub2 amount_dty, sb4 amount_size) {
  int ids[kFetchBatch], codes[kFetchBatch];
  std::vector<char> amounts(size_t(amount_size) * kFetchBatch);
  char names[kFetchBatch][31], notes[kFetchBatch][31];
  sb2 indicators[5][kFetchBatch];
  ub2 lengths[5][kFetchBatch];
  OCIStmt* stmt = c.prepare("SELECT ID, NAME, AMOUNT, CODE, NOTE FROM BENCH");
  OCIDefine* defines[5] = {};
  OCIDefineByPos(stmt, &defines[0], c.err, 1, ids, sizeof(int), SQLT_INT, indicators[0], lengths[0], nullptr, 0);
  OCIDefineByPos(stmt, &defines[1], c.err, 2, names, 31, SQLT_STR, indicators[1], lengths[1], nullptr, 0);
  OCIDefineByPos(stmt, &defines[2], c.err, 3, amounts.data(), amount_size, amount_dty, indicators[2], lengths[2], nullptr,
                 0);
  OCIDefineByPos(stmt, &defines[3], c.err, 4, codes, sizeof(int), SQLT_INT, indicators[3], lengths[3], nullptr, 0);
  OCIDefineByPos(stmt, &defines[4], c.err, 5, notes, 31, SQLT_STR, indicators[4], lengths[4], nullptr, 0);
  return c.fetch_to_end(stmt, kFetchBatch, [&] {
    benchmark::DoNotOptimize(ids[0] + codes[0] + amounts[0] + names[0][0] + notes[0][0]);
  });
}

[[gnu::noinline]] int64_t fetch_pass_straight_from_sqlite(sqlite3* db) {
  return ociemu::bench::step_to_end(db, "SELECT ID, NAME, AMOUNT, CODE, NOTE FROM \"SCOTT.BENCH\"", [](sqlite3_stmt* stmt) {
    int64_t sum = sqlite3_column_int64(stmt, 0);
    sum += sqlite3_column_bytes(stmt, 1) + sqlite3_column_text(stmt, 1)[0];
    sum += static_cast<int64_t>(sqlite3_column_double(stmt, 2));
    sum += sqlite3_column_int64(stmt, 3);
    return sum + sqlite3_column_bytes(stmt, 4) + sqlite3_column_text(stmt, 4)[0];
  });
}

void fetch_through_emulator(benchmark::State& state, const std::string& database, ub2 amount_dty, sb4 amount_size) {
  Connection c(database);
  int64_t rows = 0;
  for (auto _ : state) rows += fetch_pass_through_emulator(c, amount_dty, amount_size);
  state.SetItemsProcessed(rows);
}

void BM_FetchThroughEmulator(benchmark::State& state) {
  fetch_through_emulator(state, filled_database(), SQLT_FLT, sizeof(double));
}
BENCHMARK(BM_FetchThroughEmulator)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same fetch over 38-digit amounts, defined as double and as OCINumber, beside the plain
// amounts in both forms: what exact values cost the fetch rate.
void BM_FetchExactAmounts(benchmark::State& state) {
  const bool as_number = state.range(0) != 0;
  fetch_through_emulator(state, database_of_exact_amounts(), as_number ? SQLT_VNU : SQLT_FLT,
                         as_number ? sb4{sizeof(OCINumber)} : sb4{sizeof(double)});
}
BENCHMARK(BM_FetchExactAmounts)->ArgName("as_ocinumber")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FetchAmountsAsOCINumber(benchmark::State& state) {
  fetch_through_emulator(state, filled_database(), SQLT_VNU, sizeof(OCINumber));
}
BENCHMARK(BM_FetchAmountsAsOCINumber)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FetchStraightFromSqlite(benchmark::State& state) {
  ociemu::bench::measure_sqlite_passes(state, filled_database(), fetch_pass_straight_from_sqlite);
}
BENCHMARK(BM_FetchStraightFromSqlite)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
