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
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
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
#include "words.h"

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
       {"create FILE --server HOST [--port PORT] --database DATABASE --user LOGIN"},
       true,
       "PORT is 1 to 65535 (the server's default, 5432, without --port). The options come in any order.\n",
       library_command},
      {"model",
       "data models of a product library",
       {"create LIBRARY MODEL VERSION SCHEMA.xml", "list LIBRARY", "workspace LIBRARY MODEL VERSION"},
       true,
       "create adds version VERSION (four numbers, as 1.0.0.0) of MODEL with the workspace document\n"
       "SCHEMA.xml as its schema; list shows every model, its versions and datasets; workspace opens\n"
       "a version's template workspace from its local copy, built or fetched when it is missing.\n"
       "LIBRARY is a GeoPackage file or a connection file (FILE.conn) of a PostgreSQL database.\n"
       "\n"
       "SCHEMA.xml describes the version's tables and feature classes, each with its fields:\n"
       "  <WorkspaceDocument version=\"1\">\n"
       "    <Domains>\n"
       "      <CodedValueDomain name=\"RoadClass\" fieldType=\"SmallInteger\">\n"
       "        <Code value=\"1\" name=\"Highway\"/>\n"
       "      </CodedValueDomain>\n"
       "    </Domains>\n"
       "    <FeatureClass name=\"ROADS\">\n"
       "      <Fields>\n"
       "        <Field name=\"OBJECTID\" type=\"OID\"/>\n"
       "        <Field name=\"SHAPE\" type=\"Geometry\" geometryType=\"Polyline\" wkid=\"4326\"/>\n"
       "        <Field name=\"CLASS\" type=\"SmallInteger\" domain=\"RoadClass\"/>\n"
       "      </Fields>\n"
       "    </FeatureClass>\n"
       "    <Table name=\"ROAD_NAMES\">\n"
       "      <Fields>\n"
       "        <Field name=\"OBJECTID\" type=\"OID\"/>\n"
       "        <Field name=\"NAME\" type=\"String\" length=\"60\"/>\n"
       "      </Fields>\n"
       "    </Table>\n"
       "  </WorkspaceDocument>\n"
       "A field's type is OID, Geometry (geometryType Point, Multipoint, Polyline or Polygon, wkid an\n"
       "EPSG code), SmallInteger, Integer, Single, Double, String (length), Date, GUID, GlobalID or Blob;\n"
       "nullable=\"false\", alias, default and domain are optional. A domain is a CodedValueDomain of\n"
       "Code elements or a RangeDomain with min and max.\n",
       model_command},
      {"file",
       "files of a product library, checked in and out",
       {"add LIBRARY PATH", "list LIBRARY", "get|checkout LIBRARY ID FOLDER [--overwrite]",
        "checkin LIBRARY ID [VERSION]", "restore LIBRARY ID VERSION", "cleanup LIBRARY [--yes]"},
       true,
       "add checks PATH in as a new file (version 0.1.0.0) and prints its ID; get writes the newest\n"
       "version into FOLDER, checkout checks the file out there. A copy already in FOLDER whose\n"
       "contents are those of none of the file's versions (changed since it was fetched) is not\n"
       "replaced: the command names it and fails, unless --overwrite is given. checkin without VERSION\n"
       "writes the checked-out copy over the current version's contents: the old contents are not kept.\n"
       "With VERSION (four numbers) the copy becomes that new version and the old one stays. restore\n"
       "makes an old version's contents the newest version.\n"
       "cleanup lists what is unused and deletes it only with --yes. Unused are: a file that nothing\n"
       "references (no data model version, stored database, catalog class, series, product, link of\n"
       "a catalog entry or publication; references are counted afresh first) or that has no version,\n"
       "unless it is checked out; a version of a file deleted or without contents; a spatial\n"
       "reference that no solution or instance names; a stored database that no instance names. A\n"
       "file just added with file add is unused until something references it.\n"
       "ID is the file's ID as add and list print it, a GUID in braces.\n",
       file_command},
      {"storeddb",
       "databases stored in a product library",
       {"store LIBRARY personal|file|kdx|workgroup|enterprise SOURCE",
        "open LIBRARY ID FOLDER [--checkout] [--password PW]", "checkin LIBRARY ID", "list LIBRARY"},
       true,
       "SOURCE is a personal geodatabase (.mdb), a file geodatabase folder (.gdb), a server data\n"
       "file (.mdf, for kdx and workgroup) or a connection file without a password (enterprise).\n"
       "open fetches the database into FOLDER and opens it; with --checkout the database's file is\n"
       "checked out to you there, and open fails when the check-out does not take place (the file is\n"
       "checked out already, or a database of its name is attached to the server already, which is then\n"
       "the one opened). checkin gives a database checked out to you back, and fails when it is not.\n",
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
       "INSTANCEPATH is a catalog instance's path (S::C::R::P::I); an instance is maintained once.\n",
       mapping_command},
      {"catalog",
       "the product catalog of a library: solutions, classes, series, products, instances",
       {"info LIBRARY",
        "tree LIBRARY [PATH] [DEPTH]",
        "add|find LIBRARY PATH [DESCRIPTION]",
        "copy|rename LIBRARY PATH NEWNAME",
        "delete LIBRARY PATH [--descendants]",
        "class-version add LIBRARY CLASS VERSION [COMMENT]",
        "class-version list LIBRARY CLASS",
        "class-version delete LIBRARY CLASS VERSION",
        "entry-type add LIBRARY CLASS VERSION LEVEL NAME",
        "entry-type list LIBRARY CLASS VERSION",
        "entry-type delete LIBRARY CLASS VERSION NAME",
        "masking-rule add LIBRARY CLASS VERSION NAME INPUT OUTPUT MARGIN",
        "masking-rule list LIBRARY CLASS VERSION",
        "masking-rule delete LIBRARY CLASS VERSION NAME",
        "permission grant LIBRARY USER PATH create|edit|read",
        "permission revoke LIBRARY USER PATH",
        "permission list LIBRARY [USER]",
        "link file LIBRARY PATH FILEID",
        "link dataset LIBRARY CLASS VERSION MODEL MODELVERSION DATASET",
        "link model-version LIBRARY CLASS VERSION MODEL MODELVERSION",
        "aoi add LIBRARY AOI (--wkt TEXT | --geojson FILE) [--srs EPSG]",
        "aoi list LIBRARY INSTANCE",
        "aoi delete LIBRARY AOI"},
       true,
       "PATH names an entry by its names joined by \"::\" from the solution down (S, S::C, S::C::R::P::I);\n"
       "CLASS is a class's path, INSTANCE an instance's and AOI an instance's path and an area's name\n"
       "(S::C::R::P::I::A); DEPTH is 1 to 6. VERSION is four numbers (1.0.0.0); LEVEL is solution, class,\n"
       "series, product, instance or aoi; MARGIN is a distance in metres, 0 or more. A class version's\n"
       "numbers, and an entry type's and a masking rule's name within a class version, are taken once.\n"
       "add makes the entry under the one its path names without the last name; rename copies an entry\n"
       "without children under the new name and deletes it. link file links a library file (FILEID, as\n"
       "file list prints it) to an entry; a second link of the same file is added and said so.\n"
       "aoi add makes the area of interest AOI from WKT or a GeoJSON file (in WGS 1984 unless --srs gives\n"
       "an EPSG code); WKT without --srs is taken in the class's own spatial reference. Coordinates must\n"
       "be finite and, in a geographic system, longitudes -180 to 180 and latitudes -90 to 90; the\n"
       "polygon must not cross itself. aoi list lists an instance's areas of interest with their area\n"
       "(in the square units of the spatial reference) and extent.\n"
       "link dataset with DATASET \"*\" links no dataset: that link's queries apply to every dataset.\n"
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
       "where no extraction query does. exclude add leaves a dataset out of replication (once: a dataset\n"
       "excluded already is refused, one whose exclusion differs gets it changed). where prints, for each\n"
       "dataset of the entry's class version (its default, or VERSION), the where clause chosen for the\n"
       "entry. Where clauses the platform's grammar does not take are refused.\n",
       extract_command},
      {"gp",
       "the geoprocessor's tools",
       {"list", "run [--overwrite] [--output-coordinate-system CS] TOOL [ARGS...]"},
       true,
       "list prints every tool with its parameters (optional ones in braces). run runs TOOL with\n"
       "one argument per parameter in the tool's order (\"#\" leaves an optional one out). It prints\n"
       "\"Executing: ...\" before the tool starts and the tool's messages as it gives them; its progress\n"
       "is a bar on a terminal and one final line (\"TOOL: 100%\") on standard error otherwise.\n"
       "Parameters the tool refuses (missing, too many, not of their type) are a usage error (status 2).\n"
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
       {"[--from DATUM] [--to DATUM] (--point LON LAT | --dms DMS | --utm UTM | --mgrs MGRS)"},
       false,
       "DATUM is an index from 0 to 210 or a name as `dravhost datums` lists it (both default to 0,\n"
       "WGS 1984). The location is given in one of these forms, on the --from datum:\n"
       "  --point LON LAT   degrees, LON -180 to 180 and LAT -90 to 90        --point 10.5 50.25\n"
       "  --dms DMS         DDDMMSS.SSH/DDDMMSS.SSH, latitude first           --dms 0501500.00N/0103000.00E\n"
       "  --utm UTM         EASTING,NORTHING,ZONE,BAND in metres              --utm 606940,5567504,32,U\n"
       "  --mgrs MGRS       zone, band, square, 5 digits easting, 5 northing  --mgrs 32UPA0694067504\n",
       location_command},
      {"convert",
       "values converted between units",
       {"VALUE... --factor FACTOR", "VALUE... --definitions FILE (--id CONVERSION | --from UNITS --to UNITS)"},
       false,
       "Each VALUE is multiplied by FACTOR, or converted by a conversion of the definitions FILE, named\n"
       "by its ID or by its units. FILE holds one definition a line; '#' starts a comment:\n"
       "  # conversion ID FROMUNITS TOUNITS FACTOR [NAME]\n"
       "  conversion 10 1 2 12 feet to inches\n"
       "  # rule ID UNITS [NAME], then its intervals, each with its primary mappings and, for a second\n"
       "  # unit, the conversion of the remainder and the secondary mappings (used by dravhost round)\n"
       "  rule 1 1 feet and inches\n"
       "    interval [0,1000] conversion 10\n"
       "      primary 1\n"
       "        map [0,0.9583333333) 0\n"
       "        map [0.9583333333,1] 1\n"
       "      secondary 1\n"
       "        map [0,0.5) 0\n"
       "        map [0.5,1) 1\n"
       "Units are whole numbers of your choice. A range is [a,b], [a,b), (a,b] or (a,b): a bracket\n"
       "includes its bound. primary and secondary take a PRECISION and may add leading-zero and\n"
       "trailing-zeros. Example: dravhost convert 3 --definitions units.txt --from 1 --to 2\n",
       run_units_command},
      {"round",
       "values rounded by a rule",
       {"VALUE... --definitions FILE [--rule RULE] [--delimiter TEXT]"},
       false,
       "FILE holds the rules and the conversions they use, in the form `dravhost help convert` shows;\n"
       "RULE is a rule's ID, needed when FILE holds more than one. Example:\n"
       "  dravhost round 5.5 --definitions units.txt --rule 1\n",
       run_units_command},
      {"symbol",
       "a picture of a default symbol, as the utility facade previews it",
       {"preview marker|line|fill|text OUT.png [--width W] [--height H] [--dpi DPI]"},
       true,
       "Writes a PNG file of W x H pixels (64 x 48 by default; each 1 to 16384) drawn at DPI dots per\n"
       "inch (96; 1 to 2400). Line widths and marker sizes are in points (1/72 inch), so a higher DPI\n"
       "draws them wider. A text symbol has no preview.\n",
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
  std::fprintf(to,
               "\n`dravhost help COMMAND` or `dravhost COMMAND --help` tells more about one command.\n"
               "--verbose, anywhere on a command line, shows the host's progress on standard error.\n"
               "A command line that does not fit its usage has status 2, a failure of the work status 1.\n");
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

// Whether `given` is one of the words of "a|b|c".
bool names(const std::string& choices, std::string_view given) {
  for (const std::string& choice : split(choices, '|'))
    if (choice == given) return true;
  return false;
}

// "a, b or c" of "a|b|c".
std::string listed(const std::string& choices) {
  const std::vector<std::string> all = split(choices, '|');
  std::string text;
  for (std::size_t i = 0; i < all.size(); ++i) text += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i];
  return text;
}

// Whether the usage line is one of sub-command `verb`.
bool is_verb(const Command& c, std::string_view verb, const char* form) {
  if (!c.has_verbs) return true;
  const std::vector<std::string> w = words(form);
  return !w.empty() && names(w[0], verb);
}

// A usage line taken apart: the words it takes in their order (a literal
// word or a choice of them such as "list|delete", or a placeholder such as
// LIBRARY), and its options with the placeholders of their values. Options
// may come anywhere among the words; of a group "(A | B)" exactly one
// alternative is given, with all its options.
struct Slot {
  std::string text;
  bool literal = false, optional = false, many = false;
};
struct Option {
  std::string name;
  std::vector<std::string> values;
  bool optional = false;
  int group = -1, alternative = 0;
};
struct Line {
  std::vector<Slot> slots;
  std::vector<Option> options;
  int groups = 0;
};

bool is_placeholder(const std::string& word) { return !word.empty() && word[0] >= 'A' && word[0] <= 'Z'; }

Line line_of(const Command& c, const char* form) {
  Line line;
  std::vector<std::string> w = words(form);
  if (c.has_verbs && !w.empty()) w.erase(w.begin());
  int depth = 0, group = -1, alternative = 0, current = -1;
  for (const std::string& word : w) {
    if (word == "|") {
      ++alternative;
      current = -1;
      continue;
    }
    std::size_t open = 0, close = 0;
    for (; open < word.size() && (word[open] == '[' || word[open] == '('); ++open) {
      if (word[open] == '[') {
        ++depth;
      } else {
        group = line.groups++;
        alternative = 0;
      }
      current = -1;
    }
    while (close < word.size() - open && (word[word.size() - 1 - close] == ']' || word[word.size() - 1 - close] == ')'))
      ++close;
    std::string core = word.substr(open, word.size() - open - close);
    if (core.rfind("--", 0) == 0) {
      line.options.push_back({core, {}, depth > 0, group, alternative});
      current = static_cast<int>(line.options.size()) - 1;
    } else if (current >= 0 && is_placeholder(core)) {
      line.options[static_cast<std::size_t>(current)].values.push_back(core);
    } else if (!core.empty()) {
      Slot s;
      s.many = core.size() > 3 && core.compare(core.size() - 3, 3, "...") == 0;
      if (s.many) core.resize(core.size() - 3);
      s.text = core;
      s.literal = !is_placeholder(core);
      s.optional = depth > 0;
      line.slots.push_back(s);
      current = -1;
    }
    for (std::size_t i = word.size() - close; i < word.size(); ++i) {
      if (word[i] == ']') --depth;
      if (word[i] == ')') group = -1;
      current = -1;
    }
  }
  return line;
}

// How the words of a command line fit a usage line: the problem where they
// do not (empty when they do), how many words fitted before it, and each
// word given for a placeholder. A word where the line wants one of its
// choices is marked, so that the choices of several lines can be named.
struct Fit {
  std::string problem;
  std::size_t at = 0;
  std::string choices;                                      // when the problem is a word that is none of them
  std::vector<std::pair<std::string, std::string>> values;  // placeholder, word
  std::vector<std::size_t> verbose;                         // where --verbose was given
  std::vector<std::size_t> options;                         // where options and their values are
};

Fit fit(const Line& line, std::span<char* const> given) {
  Fit f;
  std::size_t slot = 0;
  bool many_filled = false;
  std::vector<bool> seen(line.options.size());
  auto fail = [&](std::size_t at, std::string problem) {
    f.problem = std::move(problem);
    f.at = at;
    return f;
  };
  for (std::size_t i = 0; i < given.size(); ++i) {
    const std::string word = given[i];
    const bool free = slot < line.slots.size() && line.slots[slot].many;
    if (word.rfind("--", 0) == 0) {
      // The value of an option is taken as it stands, whatever it looks
      // like; an option word itself is one of the line's, or --verbose.
      std::size_t k = 0;
      while (k < line.options.size() && line.options[k].name != word) ++k;
      if (k < line.options.size()) {
        if (seen[k]) return fail(i, "'" + word + "' is given twice");
        seen[k] = true;
        f.options.push_back(i);
        for (const std::string& value : line.options[k].values) {
          if (++i >= given.size()) return fail(i, value + " is missing after " + word);
          f.values.emplace_back(value, given[i]);
          f.options.push_back(i);
        }
        continue;
      }
      if (word == "--verbose") {
        f.verbose.push_back(i);
        continue;
      }
      if (!free) return fail(i, "unknown option '" + word + "'");
    }
    if (slot >= line.slots.size()) return fail(i, "unexpected '" + word + "'");
    const Slot& s = line.slots[slot];
    if (s.literal) {
      if (!names(s.text, word)) {
        f.choices = s.text;
        return fail(i, "");
      }
    } else {
      f.values.emplace_back(s.text, word);
    }
    if (s.many)
      many_filled = true;
    else
      ++slot;
  }
  f.at = given.size();
  for (; slot < line.slots.size(); ++slot) {
    const Slot& s = line.slots[slot];
    if (s.optional || (s.many && many_filled)) continue;
    return fail(given.size(), s.literal ? "a command is missing (" + listed(s.text) + ")" : s.text + " is missing");
  }
  for (std::size_t k = 0; k < line.options.size(); ++k)
    if (!line.options[k].optional && line.options[k].group < 0 && !seen[k])
      return fail(given.size(), line.options[k].name + " is missing");
  for (int g = 0; g < line.groups; ++g) {
    std::vector<int> chosen;
    std::string firsts;
    int last_alternative = -1;
    for (std::size_t k = 0; k < line.options.size(); ++k) {
      const Option& o = line.options[k];
      if (o.group != g) continue;
      if (o.alternative != last_alternative) firsts += (firsts.empty() ? "" : "|") + o.name;
      last_alternative = o.alternative;
      if (seen[k] && std::find(chosen.begin(), chosen.end(), o.alternative) == chosen.end())
        chosen.push_back(o.alternative);
    }
    if (chosen.empty()) return fail(given.size(), listed(firsts) + " is missing");
    if (chosen.size() > 1) return fail(given.size(), "give only one of " + listed(firsts));
    for (std::size_t k = 0; k < line.options.size(); ++k)
      if (line.options[k].group == g && line.options[k].alternative == chosen[0] && !seen[k])
        return fail(given.size(), line.options[k].name + " is missing");
  }
  return f;
}

// What is wrong with the command line, or nothing when it fits one of the
// command's usage lines and every word there reads as its placeholder
// wants: an unknown command, sub-command or option, a missing or an extra
// word, a word that does not read. With `closely` and no such mistake: that
// the arguments do not fit. `fitted` gets how the words fitted.
std::string mistake(int argc, char** argv, bool closely, std::string& command, Fit* fitted = nullptr) {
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
  const std::span<char* const> given(argv + first, static_cast<std::size_t>(argc) - first);
  const std::string at = verb.empty() ? "" : verb + ": ";
  // The first line the words fit is the one whose words are read; where
  // none fits, the line they fit furthest names the mistake.
  std::optional<Fit> best;
  std::string choices;
  for (const char* form : c->forms) {
    if (!is_verb(*c, verb, form)) continue;
    Fit f = fit(line_of(*c, form), given);
    if (f.problem.empty() && f.choices.empty()) {
      for (const auto& [placeholder, word] : f.values)
        if (std::string problem = word_problem(command, placeholder, word); !problem.empty()) return at + problem;
      if (fitted) {
        for (std::size_t& i : f.verbose) i += first;
        for (std::size_t& i : f.options) i += first;
        *fitted = f;
      }
      if (!closely) return {};
      std::string line;
      for (const char* word : given) line += std::string(" ") + word;
      return at + "the arguments do not fit:" + (line.empty() ? std::string(" none") : line);
    }
    if (!best || f.at > best->at) {
      best = f;
      choices.clear();
    }
    if (f.at == best->at && !f.choices.empty()) choices += (choices.empty() ? "" : "|") + f.choices;
  }
  if (!best) return at + "the arguments do not fit";
  if (!choices.empty()) {
    const std::string word = given[best->at];
    const std::string name = choice_name(choices);
    return at + "'" + word + "' " + (name.empty() ? "is not understood" : "is no " + name) + " (" + listed(choices) +
           ")";
  }
  return at + best->problem;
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

namespace {
bool verbose_on = false;
}  // namespace

bool verbose() { return verbose_on; }
void set_verbose(bool on) { verbose_on = on; }

void progress(const char* format, ...) {
  if (!verbose_on) return;
  std::fflush(stdout);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

int dispatch(int argc, char** argv) {
  // "dravhost --verbose COMMAND ..." and "dravhost COMMAND --verbose VERB
  // ...": the same as --verbose after the words.
  bool verbose_first = false;
  for (int at = 1; at <= 2 && at < argc;) {
    if (std::strcmp(argv[at], "--verbose") != 0) {
      const Command* c = at == 1 ? find(argv[1]) : nullptr;
      if (!c || !c->has_verbs) break;
      ++at;
      continue;
    }
    verbose_first = true;
    std::copy(argv + at + 1, argv + argc + 1, argv + at);
    --argc;
  }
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
  Fit fitted;
  const std::string problem = mistake(argc, argv, false, command, &fitted);
  if (!problem.empty()) return usage_error(command, problem);
  // The command reads its words in the order of its usage line, options
  // after them, whatever order they were given in; --verbose is the host's
  // and is taken out.
  set_verbose(verbose_first || !fitted.verbose.empty());
  auto in = [](const std::vector<std::size_t>& at, int i) {
    return std::find(at.begin(), at.end(), static_cast<std::size_t>(i)) != at.end();
  };
  std::vector<char*> words;
  for (int i = 0; i < argc; ++i)
    if (!in(fitted.verbose, i) && !in(fitted.options, i)) words.push_back(argv[i]);
  for (std::size_t i : fitted.options) words.push_back(argv[i]);
  std::copy(words.begin(), words.end(), argv);
  argc = static_cast<int>(words.size());
  argv[argc] = nullptr;
  return c->run(argc, argv);
}

}  // namespace dravhost
