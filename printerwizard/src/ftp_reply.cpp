#include "ftp_reply.h"

namespace jastel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The code of a line that starts with three digits and then sep, else 0.
int line_code(std::string_view line, char sep) {
  if (line.size() < 4 || !is_digit(line[0]) || !is_digit(line[1]) || !is_digit(line[2]) || line[3] != sep)
    return 0;
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

}  // namespace

FtpReplyReader::State FtpReplyReader::feed(std::string_view bytes) {
  if (state_ != State::NeedMore) {
    // Kept for the next reply, within the same bound.
    if (buffer_.size() + bytes.size() > kMaxReplyBytes) return state_ = State::Malformed;
    buffer_.append(bytes);
    return state_;
  }
  if (text_.size() + buffer_.size() + bytes.size() > kMaxReplyBytes) return state_ = State::Malformed;
  buffer_.append(bytes);
  return scan();
}

FtpReplyReader::State FtpReplyReader::scan() {
  for (;;) {
    const size_t end = buffer_.find("\r\n", scanned_);
    if (end == std::string::npos) {
      scanned_ = buffer_.empty() ? 0 : buffer_.size() - 1;  // a CR may wait for its LF
      return state_ = State::NeedMore;
    }
    const std::string_view line(buffer_.data(), end);
    text_.append(buffer_, 0, end + 2);
    const std::string rest = buffer_.substr(end + 2);
    if (code_ == 0) {
      // The first line names the code; a multi-line reply says so with '-'.
      if (int c = line_code(line, ' ')) {
        code_ = c;
      } else if (int m = line_code(line, '-')) {
        code_ = m;
        multi_ = true;
      } else {
        buffer_ = rest;
        scanned_ = 0;
        return state_ = State::Malformed;
      }
    } else if (line_code(line, ' ') == code_) {
      multi_ = false;
    }
    buffer_ = rest;
    scanned_ = 0;
    if (!multi_) return state_ = State::Complete;
  }
}

FtpReplyReader::State FtpReplyReader::next() {
  code_ = 0;
  multi_ = false;
  text_.clear();
  scanned_ = 0;
  state_ = State::NeedMore;
  if (buffer_.empty()) return state_;
  return scan();
}

}  // namespace jastel
