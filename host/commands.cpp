// The table of dravhost's commands: what dispatches them, and their help.
//
// Each command has its usage lines (the words after "dravhost <command>"),
// a line that says what it is for, notes, and the function that runs it.
// `dravhost --help` lists them all, `dravhost help COMMAND` and `dravhost
// COMMAND --help` one of them, both on standard output. A command line the
// table does not know, or one whose arguments do not fit the usage lines,
// is refused with the word that is wrong.
#include "commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog_commands.h"
#include "coords_commands.h"
#include "demo.h"
#include "extract_commands.h"
#include "file_commands.h"
#include "gp_command.h"
#include "library_commands.h"
#include "mapping_commands.h"
#include "model_commands.h"
#include "stored_db_commands.h"
#include "symbol_commands.h"
#include "units_commands.h"

namespace dravhost {
namespace {

struct Command {
  const char* name;
  const char* purpose;
  // Usage lines without "dravhost <name>"; where the command takes a
  // sub-command, each line starts with it ("get|checkout LIBRARY ...").
  std::vector<const char*> forms;
  bool has_verbs;
  const char* notes;  // more lines of help, or empty
  int (*run)(int argc, char** argv);
};

int help_command(int argc, char** argv);

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"demo",
       "register an install's libraries into the hive and drive the components as a client does",
       {"[--prefix PREFIX]"},
       false,
       "PREFIX is an install tree (lib/libOndrelOLB.so and Bin/), the current folder by default.\n"
       "The hive is $ORVANE_REGISTRY; the per-user files go to $APPDATA, else to PREFIX/appdata.\n",
       demo_command},
      {"start", "start the host's extensions and shut them down again", {""}, false, "", library_command},
      {"library",
       "a product library on a GeoPackage file or a PostgreSQL database",
       {"create|upgrade|info PATH", "create|upgrade|info FILE.conn [--password PW]"},
       true,
       "create makes PATH (\".mdb\" is added to another ending), upgrade brings it up to date,\n"
       "info tells its schema state and tables. create makes the whole library or nothing, also when\n"
       "it is killed: the file is built in a hidden folder beside PATH and moved there once whole (a\n"
       "killed create's folder goes with the next create there); on a server it is one transaction.\n"
       "A FILE.conn is a connection file (see connection);\n"
       "--password logs in for this run only and is never written or printed.\n",
       library_command},
      {"database",
       "a production database, as library does a product library",
       {"create|upgrade|info PATH", "create|upgrade|info FILE.conn [--password PW]"},
       true,
       "",
       library_command},
      {"connection",
       "a connection file of a PostgreSQL database (a password is never written into it)",
       {"create FILE --server S [--port P] --database D --user U"},
       true,
       "",
       library_command},
      {"model",
       "data models of a product library",
       {"create LIBRARY MODEL VERSION SCHEMA.xml", "list LIBRARY", "workspace LIBRARY MODEL VERSION"},
       true,
       "create adds version VERSION (four numbers, as 1.0.0.0) of MODEL with the workspace document\n"
       "SCHEMA.xml as its schema; list shows every model, its versions and datasets; workspace opens\n"
       "a version's template workspace from its local copy, built or fetched when it is missing.\n"
       "LIBRARY is a GeoPackage file or a connection file (FILE.conn) of a PostgreSQL database.\n",
       model_command},
      {"file",
       "files of a product library, checked in and out",
       {"add LIBRARY PATH", "list LIBRARY", "get|checkout LIBRARY ID FOLDER", "checkin LIBRARY ID [VERSION]",
        "restore LIBRARY ID VERSION", "cleanup LIBRARY [--yes]"},
       true,
       "add checks PATH in as a new file (version 0.1.0.0) and prints its ID; get writes the newest\n"
       "version into FOLDER, checkout checks the file out there. checkin without VERSION writes the\n"
       "checked-out copy over the current version's contents: the old contents are not kept. With\n"
       "VERSION (four numbers) the copy becomes that new version and the old one stays. restore\n"
       "makes an old version's contents the newest version.\n"
       "cleanup lists what is unused and deletes it only with --yes. Unused are: a file that nothing\n"
       "references (no data model version, stored database, catalog class, series, product, link of\n"
       "a catalog entry or publication; references are counted afresh first) or that has no version,\n"
       "unless it is checked out; a version of a file deleted or without contents; a spatial\n"
       "reference that no solution or instance names; a stored database that no instance names. A\n"
       "file just added with file add is unused until something references it.\n",
       file_command},
      {"storeddb",
       "databases stored in a product library",
       {"store LIBRARY personal|file|kdx|workgroup|enterprise SOURCE",
        "open LIBRARY ID FOLDER [--checkout] [--password PW]", "checkin LIBRARY ID", "list LIBRARY"},
       true,
       "SOURCE is a personal geodatabase (.mdb), a file geodatabase folder (.gdb), a server data\n"
       "file (kdx, workgroup) or a connection file without a password (enterprise).\n",
       stored_db_command},
      {"server",
       "the local database server",
       {"attach NAME FILE", "detach NAME", "list", "grant NAME LOGIN none|read|write", "create|mount|unmount FILE",
        "backup|restore FILE"},
       true,
       "create, mount and unmount go through the database manager: the database is named after FILE\n"
       "(its name without the extension); unmount compacts and detaches it and gives FILE back to this\n"
       "user's account. backup writes the database named as FILE into FILE; restore reads it back, and\n"
       "a damaged backup restores nothing.\n",
       stored_db_command},
      {"spatialrefs", "the spatial references of a product library", {"LIBRARY"}, false, "", stored_db_command},
      {"users", "the users of a product library", {"LIBRARY"}, false, "", stored_db_command},
      {"mapping",
       "model keys of data model versions, resolved against a production database",
       {"map LIBRARY MODEL VERSION KEY NAME table|featureclass|field [FIELDTYPE]", "resolve LIBRARY PRODUCTION KEY"},
       true,
       "KEY is a GUID in braces; FIELDTYPE is string, integer, smallinteger, double or date.\n"
       "resolve fails when the key is not mapped or names nothing the production database holds.\n",
       mapping_command},
      {"registry",
       "a production database's supported versions and maintained instances",
       {"current|support LIBRARY PRODUCTION MODEL VERSION", "maintain LIBRARY PRODUCTION INSTANCEPATH [populated]",
        "list LIBRARY PRODUCTION"},
       true,
       "",
       mapping_command},
      {"catalog",
       "the product catalog of a library: solutions, classes, series, products, instances",
       {"info LIBRARY", "tree LIBRARY [PATH] [DEPTH]", "add|find LIBRARY PATH [DESCRIPTION]",
        "copy|rename LIBRARY PATH NEWNAME", "delete LIBRARY PATH [--descendants]",
        "class-version add LIBRARY CLASS VERSION [COMMENT]", "class-version list|delete LIBRARY CLASS [VERSION]",
        "entry-type add LIBRARY CLASS VERSION LEVEL NAME", "entry-type list|delete LIBRARY CLASS VERSION [NAME]",
        "masking-rule add LIBRARY CLASS VERSION NAME INPUT OUTPUT MARGIN",
        "masking-rule list|delete LIBRARY CLASS VERSION [NAME]", "permission grant LIBRARY USER PATH create|edit|read",
        "permission revoke LIBRARY USER PATH", "permission list LIBRARY [USER]", "link file LIBRARY PATH FILEID",
        "link dataset LIBRARY CLASS VERSION MODEL MODELVERSION DATASET",
        "link model-version LIBRARY CLASS VERSION MODEL MODELVERSION",
        "aoi add LIBRARY PATH (--wkt TEXT | --geojson FILE) [--srs EPSG]", "aoi list|delete LIBRARY PATH"},
       true,
       "PATH names an entry by its names joined by \"::\" from the solution down (S, S::C, S::C::R::P::I);\n"
       "CLASS is a class's path, VERSION four numbers (1.0.0.0); LEVEL is solution, class, series, product,\n"
       "instance or aoi; MARGIN is in metres. add makes the entry under the one its path names without\n"
       "the last name; rename copies an entry without children under the new name and deletes it.\n"
       "aoi add makes the area of interest PATH (an instance's path and the AOI's name) from WKT or a\n"
       "GeoJSON file (in WGS 1984 unless --srs gives an EPSG code); WKT without --srs is taken in the\n"
       "class's own spatial reference. aoi list PATH lists an instance's areas of interest.\n"
       "Nothing is stored unless the whole command succeeds.\n",
       catalog_command},
      {"extract",
       "extraction queries, class-version queries, exclusions and the where clauses they choose",
       {"query add LIBRARY PATH DATASET WHERE [--override]", "query list|delete LIBRARY PATH",
        "default add LIBRARY CLASS VERSION DATASET WHERE", "default list LIBRARY CLASS VERSION",
        "exclude add LIBRARY CLASS VERSION DATASET [--carto]", "exclude list LIBRARY CLASS VERSION [DATASET]",
        "where LIBRARY PATH [VERSION]"},
       true,
       "PATH names a catalog entry (S::C::R::P::I), CLASS a class's path, VERSION a class version's four\n"
       "numbers; DATASET is a dataset linked to the class version. An extraction query (query add) gives\n"
       "the entry and the entries below it their where clause for the dataset; --override keeps it out of\n"
       "the synchronisation with the class-version queries. A class-version query (default add) applies\n"
       "where no extraction query does. where prints, for each dataset of the entry's class version (its\n"
       "default, or VERSION), the where clause chosen for the entry. Where clauses the platform's grammar\n"
       "does not take are refused.\n",
       extract_command},
      {"gp",
       "the geoprocessor's tools",
       {"list", "run [--overwrite] [--output-coordinate-system CS] TOOL [ARGS...]"},
       true,
       "list prints every tool with its parameters (optional ones in braces). run runs TOOL with\n"
       "one argument per parameter in the tool's order (\"#\" leaves an optional one out).\n"
       "  --overwrite                     replace outputs that exist already\n"
       "  --output-coordinate-system CS   the coordinate system of the outputs (a factory code)\n",
       gp_command},
      {"datums",
       "the coordinate tool's datums with their ellipsoids",
       {""},
       false,
       "",
       [](int, char**) { return datums_command(); }},
      {"location",
       "one location converted between datums and notations",
       {"[--from DATUM] [--to DATUM] (--point LON LAT | --dms TEXT | --utm TEXT | --mgrs TEXT)"},
       false,
       "DATUM is an index from 0 to 210 or a name as `dravhost datums` lists it (both default to 0).\n"
       "LON is -180 to 180 and LAT -90 to 90 degrees.\n",
       location_command},
      {"convert",
       "values converted between units",
       {"VALUE... --factor FACTOR", "VALUE... --definitions FILE (--id ID | --from UNITS --to UNITS)"},
       false,
       "",
       run_units_command},
      {"round",
       "values rounded by a rule",
       {"VALUE... --definitions FILE [--rule ID] [--delimiter TEXT]"},
       false,
       "",
       run_units_command},
      {"symbol",
       "a picture of a default symbol, as the utility facade previews it",
       {"preview marker|line|fill|text OUT.png [--width W] [--height H] [--dpi N]"},
       true,
       "Writes a PNG file of W x H pixels (64 x 48 by default) drawn at N dots per inch (96).\n"
       "A text symbol has no preview.\n",
       symbol_command},
      {"help", "this help, or one command's", {"[COMMAND]"}, false, "", help_command},
  };
  return table;
}

const Command* find(std::string_view name) {
  for (const Command& c : commands())
    if (name == c.name) return &c;
  return nullptr;
}

void print_usage(std::FILE* to, const Command& c) {
  for (const char* form : c.forms) std::fprintf(to, "  dravhost %s%s%s\n", c.name, *form ? " " : "", form);
}

// What the command is for, its usage lines and, with `notes`, the rest.
void print_help(std::FILE* to, const Command& c, bool notes) {
  std::fprintf(to, "dravhost %s: %s\nusage:\n", c.name, c.purpose);
  print_usage(to, c);
  if (notes && *c.notes) std::fprintf(to, "\n%s", c.notes);
}

void print_overview(std::FILE* to) {
  std::fprintf(to, "usage: dravhost COMMAND ARGUMENTS...\n\n");
  for (const Command& c : commands()) print_usage(to, c);
  std::fprintf(to, "\n`dravhost help COMMAND` or `dravhost COMMAND --help` tells more about one command.\n");
}

int help_command(int argc, char** argv) {
  if (argc == 2) {
    print_overview(stdout);
    return 0;
  }
  const Command* c = find(argv[2]);
  if (argc > 3) return usage_error(argc, argv);
  if (!c) return usage_error("help", "unknown command '" + std::string(argv[2]) + "'");
  print_help(stdout, *c, true);
  return 0;
}

// The non-empty pieces of `text` between the separators.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(separator, at), text.size());
    if (end > at) out.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::vector<std::string> words(std::string_view text) { return split(text, ' '); }

// The words of "a|b|c" (brackets and parentheses dropped).
std::vector<std::string> choices(std::string word) {
  std::erase_if(word, [](char ch) { return ch == '[' || ch == ']' || ch == '(' || ch == ')'; });
  return split(word, '|');
}

bool names(const std::string& word, std::string_view given) {
  for (const std::string& choice : choices(word))
    if (choice == given) return true;
  return false;
}

// Whether the usage line is one of sub-command `verb`.
bool is_verb(const Command& c, std::string_view verb, const char* form) {
  if (!c.has_verbs) return true;
  const std::vector<std::string> w = words(form);
  return !w.empty() && names(w[0], verb);
}

// What a usage line allows after its sub-command: the words it requires, in
// order, and how many words it takes at most. A line with a choice of
// groups ("(A | B)") is not counted.
struct Shape {
  bool counted = false;
  std::vector<std::string> required;
  std::size_t most = 0;
};

Shape shape_of(const Command& c, const char* form) {
  Shape s;
  std::vector<std::string> w = words(form);
  if (c.has_verbs && !w.empty()) w.erase(w.begin());
  int depth = 0;
  for (const std::string& word : w) {
    if (word.find('(') != std::string::npos) return s;
    if (word.front() == '[') ++depth;
    std::string core = word;
    std::erase_if(core, [](char ch) { return ch == '[' || ch == ']'; });
    const bool many = core.size() > 3 && core.compare(core.size() - 3, 3, "...") == 0;
    if (depth == 0) s.required.push_back(many ? core.substr(0, core.size() - 3) : core);
    constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
    s.most = many || s.most == kAny ? kAny : s.most + 1;
    if (word.back() == ']') --depth;
  }
  s.counted = true;
  return s;
}

// What is wrong with the command line, or nothing when the table sees no
// mistake: an unknown command, sub-command or option, a missing or an
// extra word; with `closely`, at last that the arguments do not fit.
std::string mistake(int argc, char** argv, bool closely, std::string& command) {
  command.clear();
  if (argc < 2) return "no command given";
  const Command* c = find(argv[1]);
  if (!c) return "unknown command '" + std::string(argv[1]) + "'";
  command = argv[1];
  std::size_t first = 2;
  std::string verb;
  if (c->has_verbs) {
    if (argc < 3) return "a command is missing";
    verb = argv[2];
    bool known = false;
    for (const char* form : c->forms) known = known || is_verb(*c, verb, form);
    if (!known) return "unknown command '" + verb + "'";
    first = 3;
  }
  const std::span<char*> given(argv + first, static_cast<std::size_t>(argc) - first);
  const std::string at = verb.empty() ? "" : verb + ": ";
  // The fewest words the matching lines require, and the most they take.
  std::vector<Shape> shapes;
  for (const char* form : c->forms)
    if (is_verb(*c, verb, form)) shapes.push_back(shape_of(*c, form));
  bool counted = true;
  const Shape* fewest = nullptr;
  std::size_t most = 0;
  for (const Shape& s : shapes) {
    counted = counted && s.counted;
    if (!fewest || s.required.size() < fewest->required.size()) fewest = &s;
    most = std::max(most, s.most);
  }
  // An option no usage line names; the word after an option that takes a
  // value is that value, whatever it looks like. Where a line takes free
  // words (a tool's parameters, values), the command reads them itself.
  const bool free_words = most == std::numeric_limits<std::size_t>::max();
  for (std::size_t i = 0; i < given.size() && !free_words; ++i) {
    if (std::strncmp(given[i], "--", 2) != 0) continue;
    bool named = false, valued = false;
    for (const char* form : c->forms) {
      const std::vector<std::string> w = words(form);
      for (std::size_t k = 0; k < w.size(); ++k)
        if (names(w[k], given[i])) {
          named = true;
          valued = valued || (k + 1 < w.size() && w[k].back() != ']' && w[k + 1].find("--") == std::string::npos);
        }
    }
    if (!named) return at + "unknown option '" + std::string(given[i]) + "'";
    if (valued) ++i;
  }
  if (counted && fewest && given.size() < fewest->required.size())
    return at + fewest->required[given.size()] + " is missing";
  if (counted && given.size() > most) return at + "unexpected '" + std::string(given[most]) + "'";
  if (!closely) return {};
  std::string line;
  for (const char* word : given) line += std::string(" ") + word;
  return at + "the arguments do not fit:" + (line.empty() ? std::string(" none") : line);
}

}  // namespace

int usage_error(const std::string& command, const std::string& problem) {
  std::fflush(stdout);
  const Command* c = find(command);
  std::fprintf(stderr, "dravhost: %s%s%s\n", c ? command.c_str() : "", c ? ": " : "", problem.c_str());
  if (c) {
    print_help(stderr, *c, false);
  } else {
    print_overview(stderr);
  }
  return 2;
}

int usage_error(int argc, char** argv) {
  std::string command;
  const std::string problem = mistake(argc, argv, true, command);
  return usage_error(command, problem);
}

int dispatch(int argc, char** argv) {
  if (argc < 2) return usage_error(argc, argv);
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h") return help_command(2, argv);
  const Command* c = find(first);
  if (!c) return usage_error(argc, argv);
  // "dravhost file --help", "dravhost file add --help".
  for (int i = 2; i < argc && i < 4; ++i)
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      print_help(stdout, *c, true);
      return 0;
    }
  std::string command;
  const std::string problem = mistake(argc, argv, false, command);
  if (!problem.empty()) return usage_error(command, problem);
  return c->run(argc, argv);
}

}  // namespace dravhost
