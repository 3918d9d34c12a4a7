// Replies of an FTP server, read as RFC 959 writes them: one line
// "ddd text" CR LF, or several from "ddd-text" to the line "ddd text" with
// the same code. The server controls every byte, so a reply is taken whole
// or refused, never trusted for a length: it may arrive in any number of
// pieces and may not grow past kMaxReplyBytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace jastel {

class FtpReplyReader {
 public:
  enum class State { NeedMore, Complete, Malformed };
  // Longest reply taken, all its lines together.
  static constexpr size_t kMaxReplyBytes = 4096;

  // Takes the next bytes received. Bytes after a complete reply are kept
  // for the next one (see next()).
  State feed(std::string_view bytes);
  State state() const { return state_; }
  // Of a complete reply: its three-digit code and its whole text (every
  // line, line ends included), as the server sent it.
  int code() const { return code_; }
  const std::string& text() const { return text_; }
  // Starts on the next reply with what was received after this one.
  State next();

 private:
  State scan();

  std::string buffer_;   // received, not yet part of a finished reply
  size_t scanned_ = 0;   // bytes of buffer_ already split into lines
  int code_ = 0;
  bool multi_ = false;
  std::string text_;
  State state_ = State::NeedMore;
};

}  // namespace jastel
