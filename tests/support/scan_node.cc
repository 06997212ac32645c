/*
 * Sets up a copy of the scan test node in its own scratch directory and gives tests file access
 * and runs relative to it. The constructor copies the fixture tree, makes INBOUND and links the
 * binary. run starts ./k-rov through run_program with the node directory as working directory, and
 * receive_tic writes INBOUND/NEWS.TIC with a Crc line computed from the given contents.
 */
#include "support/scan_node.h"

#include <cstdio>
#include <filesystem>

#include "core/crc32.h"
#include "support/node_tree.h"

namespace krov::test {

namespace fs = std::filesystem;

// root_ is declared before dir_, so the scratch directory exists before its path is taken.
ScanTestNode::ScanTestNode() : dir_(root_.path()) {
  copy_tree(std::string(KROV_FIXTURES) + "/scan/node", dir_);
  fs::create_directories(file("INBOUND"));
  // Linked once here, so that runs started together do not race to link it.
  fs::create_symlink(KROV_BINARY, file("k-rov"));
}

void ScanTestNode::write(const std::string& name, const std::string& bytes) const {
  fs::create_directories(fs::path(file(name)).parent_path());
  write_bytes(file(name), bytes);
}

bool ScanTestNode::exists(const std::string& name) const { return fs::exists(file(name)); }

std::vector<std::string> ScanTestNode::names(const std::string& subdir) const {
  return exists(subdir) ? list_names(file(subdir)) : std::vector<std::string>{};
}

RunResult ScanTestNode::run(const std::vector<std::string>& args,
                            const RunOptions& options) const {
  return run_program(dir_, "./k-rov", args, options);
}

void ScanTestNode::receive_tic(const std::string& contents, const std::string& extra) const {
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(crc32_string(contents)));
  write("INBOUND/NEWS.TIC", "Area FILES\r\nFile NEWS.ZIP\r\nDesc News\r\nCrc " + std::string(crc) +
                                "\r\nFrom 2:5020/1\r\nOrigin 2:5020/1\r\nPw SECRET\r\n" + extra);
}

}  // namespace krov::test
