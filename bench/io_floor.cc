// The file-system work that a scan or a toss of the benchmark node cannot
// avoid, done as plainly as possible: the floor K-Rov's times are held
// against. Run in a node made by make_node.py:
//   io-floor rename   read every TIC of INBOUND once, rename its file into
//                     the area and the TIC into TICS
//   io-floor scan     the same, and what filing a file needs besides:
//                     append its index record and a log line, and give
//                     every area that got files one safe rewrite of its
//                     FILES.BBS with their entries (the size and date of
//                     every listed file looked up, as the list prints them;
//                     written, flushed to the disk, renamed over the old
//                     list)
//   io-floor toss     for every TIC in TICS and every downlink of its area
//                     (K-ROV.TBL): write a TIC into OUTBOUND and hand file
//                     and TIC over as make_node.py's flags say (flow file
//                     lines, a box copy, TOBESENT.$$$ lines), each inside
//                     the guard directory that tells the mailer a directory
//                     is being written
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFirstDownlink = 1000;  // as make_node.py numbers them

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of the first line that starts with `keyword` and a blank.
std::string field(const std::string& tic, const std::string& keyword) {
  std::istringstream lines(tic);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, keyword.size() + 1, keyword + " ") != 0) continue;
    std::string value = line.substr(keyword.size() + 1);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
  }
  return {};
}

bool is_tic(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), ::toupper);
  return ext == ".TIC";
}

std::vector<fs::path> tics_in(const fs::path& dir) {
  std::vector<fs::path> tics;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && is_tic(entry.path())) tics.push_back(entry.path());
  std::sort(tics.begin(), tics.end());
  return tics;
}

// The mailer's signal that K-Rov writes into `dir`, for the time of one write.
class Guard {
 public:
  explicit Guard(const fs::path& dir) : path_(dir / "TEMPTEMP.$$$") {
    fs::create_directories(path_);
  }
  ~Guard() { fs::remove(path_); }

 private:
  fs::path path_;
};

void append_line(const fs::path& list, const std::string& line) {
  std::ofstream out(list, std::ios::binary | std::ios::app);
  out << line << "\r\n";
}

// Reads every TIC of INBOUND, renames its file into the area and the TIC
// into TICS; `filed` is told each TIC's text after the renames.
template <typename Filed>
void file_received(Filed filed) {
  fs::create_directories("TICS");
  unsigned number = 0;
  for (const fs::path& tic : tics_in("INBOUND")) {
    const std::string text = read_all(tic);
    const fs::path area = fs::path("AREAS") / field(text, "Area");
    const std::string file = field(text, "File");
    fs::rename(fs::path("INBOUND") / file, area / file);
    char name[16];
    std::snprintf(name, sizeof name, "%08X.TIC", ++number);
    fs::rename(tic, fs::path("TICS") / name);
    filed(text, area, file);
  }
}

void rename_only() {
  file_received([](const std::string&, const fs::path&, const std::string&) {});
}

// Looks up every file the list names, in the list's directory.
void look_up_listed_files(const fs::path& list, const std::string& text) {
  const int dir = ::open(list.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0) throw std::runtime_error("cannot open " + list.parent_path().string());
  std::istringstream lines(text);
  std::string line;
  struct stat st;
  while (std::getline(lines, line)) {
    const std::string name = line.substr(0, line.find(' '));
    if (!name.empty() && name != "\r") ::fstatat(dir, name.c_str(), &st, 0);
  }
  ::close(dir);
}

// Writes the list anew beside the old one, flushes it and renames it over.
void rewrite_list(const fs::path& list, const std::string& added) {
  const std::string text = read_all(list) + added;
  look_up_listed_files(list, text);
  const fs::path next = list.string() + "~";
  const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      ::fsync(fd) != 0)
    throw std::runtime_error("cannot write " + next.string());
  ::close(fd);
  fs::rename(next, list);
}

struct Area {
  std::vector<int> downlinks;  // node numbers in net 5020
  bool passthrough = false;    // "+G": no file list
};

// The areas of K-ROV.TBL, by tag.
std::map<std::string, Area> read_areas() {
  std::map<std::string, Area> areas;
  std::istringstream table(read_all("K-ROV.TBL"));
  std::string line, tag;
  while (std::getline(table, line)) {
    std::istringstream words(line);
    std::string keyword, value;
    words >> keyword;
    if (keyword == "Area") words >> tag;
    if (keyword == "Flags" && line.find("+G") != std::string::npos) areas[tag].passthrough = true;
    if (keyword != "Downlinks") continue;
    while (words >> value) areas[tag].downlinks.push_back(std::stoi(value.substr(value.find('/') + 1)));
  }
  return areas;
}

void scan() {
  std::ofstream index("K-ROV.BIN", std::ios::binary | std::ios::app);
  std::ofstream log("K-ROV.LOG", std::ios::binary | std::ios::app);
  const std::map<std::string, Area> areas = read_areas();
  std::map<fs::path, std::string> lists;
  file_received([&](const std::string& text, const fs::path& area, const std::string& file) {
    const char record[16] = {};
    index.write(record, sizeof record).flush();
    log << " New file " << file << " moved to area " << area.filename().string() << "\r\n"
        << std::flush;
    if (!areas.at(field(text, "Area")).passthrough)
      lists[area / "FILES.BBS"] += file + " " + field(text, "Desc") + "\r\n";
  });
  for (const auto& [list, added] : lists) rewrite_list(list, added);
}

void toss() {
  const std::map<std::string, Area> areas = read_areas();
  unsigned number = 0;
  for (const fs::path& kept : tics_in("TICS")) {
    const std::string text = read_all(kept);
    const std::string area = field(text, "Area");
    const fs::path file = fs::absolute(fs::path("AREAS") / area / field(text, "File"));
    for (const int node : areas.at(area).downlinks) {
      char name[16];
      std::snprintf(name, sizeof name, "%08X.TIC", ++number);
      const fs::path tic = fs::absolute(fs::path("OUTBOUND") / name);
      std::ofstream(tic, std::ios::binary) << text << "Seenby 2:5020/" << node << "\r\n";
      char base[16];
      std::snprintf(base, sizeof base, "%04x%04x", 5020, node);
      switch ((node - kFirstDownlink) % 3) {
        case 0: {  // flow file
          const fs::path flow = fs::path("BINKOUT") / (std::string(base) + ".flo");
          { Guard guard("BINKOUT"); append_line(flow, file.string()); }
          { Guard guard("BINKOUT"); append_line(flow, "^" + tic.string()); }
          break;
        }
        case 1: {  // file box
          const fs::path box = fs::path("BOXES") / ("2.5020." + std::to_string(node) + ".0");
          {
            Guard guard(box);
            fs::copy_file(file, box / file.filename(), fs::copy_options::overwrite_existing);
          }
          { Guard guard(box); fs::rename(tic, box / name); }
          break;
        }
        default: {  // TOBESENT.$$$
          const fs::path box = fs::path("BOXES") / base;
          fs::create_directories(box);
          append_line(box / "TOBESENT.$$$", file.string());
          append_line(box / "TOBESENT.$$$", "^" + tic.string());
        }
      }
    }
    fs::remove(kept);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "rename") {
      rename_only();
    } else if (mode == "scan") {
      scan();
    } else if (mode == "toss") {
      toss();
    } else {
      std::cerr << "usage: io-floor rename|scan|toss\n";
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << "io-floor: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
