// An output file written the careful way: the contents go to a temporary
// file first, and only a complete file reaches the output, so a failed or
// interrupted run never leaves a half-written file under the output's name.
//
// - A missing or regular file, also at the end of symbolic links, is
//   replaced: the temporary lies beside it (the link's target, not the
//   link) and is renamed over it; a replaced file keeps its permissions
//   (also a read-only one: the folder decides, as for a rename).
// - Standard output ("-") and an existing file that is neither a regular
//   file nor a folder (a FIFO, a character device such as /dev/null) are
//   written in place: the temporary lies in the temporary folder ($TMPDIR)
//   and is copied into the output, which stays what it is. So is a link
//   to a descriptor the program has open (/dev/stdout on a file), at the
//   file's end as "-" would write.
//
// The temporary is removed on every failure, and when SIGINT, SIGTERM,
// SIGHUP or SIGPIPE ends the program (cleanup_on_signal.h).
#pragma once

#include <string>

namespace qumbra {

class OutputFile {
 public:
  static constexpr const char* kStandardOutput = "-";

  OutputFile() = default;
  ~OutputFile();  // Abandon()
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Decides where the named output goes; writes nothing. False (see Error)
  // for a folder, a loop of links or a path that cannot be looked at.
  bool Resolve(const std::string& name);
  // The output is this existing regular file, also through links: writing
  // would destroy it.
  bool IsSameFileAs(const std::string& other) const;
  // Opens an output written in place (a FIFO waits here for its reader) and
  // creates the temporary exclusively as prefix + 6 random letters + suffix.
  bool Begin(const std::string& prefix, const std::string& suffix);
  const std::string& TemporaryPath() const { return temporary_; }
  // Brings the complete temporary to the output: renamed over it or copied
  // into it. False (see Error), with the temporary removed, when it cannot.
  bool Commit();
  // Removes the temporary and closes what Begin opened.
  void Abandon();

  // Why the last step failed, in a few words ("is a directory", "No space
  // left on device").
  const std::string& Error() const { return error_; }

 private:
  bool Fail(std::string text);
  bool CopyIntoStream();

  bool inPlace_ = false;         // streamed into the output, not renamed over it
  std::string target_;           // the output after its links; "-" for standard output
  bool keepMode_ = false;        // the replaced file's permissions go to the new one
  bool append_ = false;          // written in place at the end of a regular file
  unsigned mode_ = 0;            // permission bits
  int stream_ = -1;              // the output written in place, once open
  std::string temporary_;
  std::string error_;
};

}  // namespace qumbra
