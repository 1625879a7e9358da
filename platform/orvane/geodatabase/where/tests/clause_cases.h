// Clauses over the test schema's ROADS and RIVERS rows and the object IDs
// each selects, the same on every database the translator writes for.
#pragma once

#include <set>
#include <vector>

namespace where_test {

struct ClauseCase {
  const char* clause;
  std::set<long long> ids;
};

// The rows: 1 Main (width 3), 2 O'Brien (5, FLAG 0, a shape), 3 100% (7),
// 4 Mill (no width); rivers Main on road 1 and Avon on road 3.
inline const std::vector<ClauseCase>& roads_clause_cases() {
  static const std::vector<ClauseCase> cases = {
      {"", {1, 2, 3, 4}},
      {"NAME = 'O''Brien'", {2}},
      {"name = 'main' OR Width >= 7", {3}},
      {"UPPER(name) = 'MAIN'", {1}},
      {"WIDTH + LEN * 2 > 8", {2}},
      {"(WIDTH + LEN) * 2 > 12", {2}},
      {"WIDTH - (7 - 4) = 0", {1}},
      {"NOT (WIDTH = 3 OR NAME = 'Mill')", {2, 3}},
      {"NOT (WIDTH = 3 OR FLAG = 0)", {}},  // FLAG NULL and WIDTH NULL rows: unknown, not true
      {"(NAME = 'Main' OR NAME = 'Mill') AND LEN > 2", {4}},  // without the parentheses: 1 and 4
      {"FLAG", {1, 4}},
      {"NOT FLAG", {2}},
      {"SHAPE IS NOT NULL", {2}},
      {"LEN IS NULL OR D IS NULL", {3, 4}},
      {"WIDTH NOT BETWEEN 4 AND 6", {1, 3}},
      {"GFID IN ('{1}', '{3}', '{9}')", {1, 3}},
      {"GFID IN ()", {}},
      {"WIDTH IN (3, NULL)", {1}},
      {"WIDTH NOT IN (3, NULL)", {}},  // x <> NULL is unknown for every row
      // Date texts in other forms than the stored one: compared as texts
      // they would select nothing.
      {"D BETWEEN '2005-1-2' AND #1/2/2005 13:45#", {2, 3}},
      {"D BETWEEN #01-01-2005 00:00:01# AND '2005-1-2 13:44'", {2}},
      {"GFID NOT IN ()", {1, 2, 3, 4}},
      {"[MY FIELD] = 'y'", {3}},
      {"EXISTS (SELECT * FROM RIVERS WHERE ROAD_ID = OBJECTID)", {1, 3}},
      {"EXISTS (SELECT * FROM RIVERS WHERE NAME = ROADS.NAME)", {1}},
      {"OBJECTID NOT IN (SELECT ROAD_ID FROM RIVERS WHERE NAME LIKE 'A%')", {1, 2, 4}},
      {"EXISTS (SELECT * FROM ROADS WHERE ROADS.WIDTH > 6) AND OBJECTID < 3", {1, 2}},
  };
  return cases;
}

}  // namespace where_test
