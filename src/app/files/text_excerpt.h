#pragma once

#include <QString>

// At most `most` characters of `text`, "…" standing for the rest: a text
// taken from a file and echoed in a message (a list's text, a key's name)
// may be a megabyte long.
inline QString text_excerpt(const QString& text, qsizetype most = 60) {
  if (text.size() <= most) return text;
  qsizetype cut = most;
  // Not between the two halves of a character beyond the first plane.
  if (text[cut - 1].isHighSurrogate()) --cut;
  return text.left(cut) + "…";
}
