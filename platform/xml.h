// A parsed XML document, for reading the management server's replies. Each
// backend brings its parser: expat on the simulated machine, MSXML (the
// DOMDocument the agent has always read replies with) on Windows.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace xml {

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Elements may nest this deep; a deeper document is refused.
  static constexpr int kMaxElementDepth = 256;

  // False when the text is not a well-formed document (loadXML), nests
  // deeper than kMaxElementDepth, or has a document type declaration: a DTD
  // can define entities that expand without bound or that name local files
  // and URLs, and no document the agent reads needs one. External entities
  // are never resolved and nothing is validated.
  bool Load(const std::string& text);
  // True when the last Load refused the text for its document type
  // declaration (the caller logs it).
  bool RefusedDocumentType() const;

  // The parser's settings as it reports them after the last Load, for the
  // conformance suite; each is empty when the parser does not report it (on
  // the sim, expat has no such properties).
  struct ParserSettings {
    std::optional<bool> prohibitDtd, resolveExternals, validateOnParse;
    std::optional<long> maxElementDepth;
  };
  ParserSettings ReadBackSettings() const;
  // True when the document element is called name (selectSingleNode(name)).
  bool HasRoot(const std::string& name) const;
  // The text of the first element child directly inside an element parent,
  // anywhere in the document (getElementsByTagName("parent/child")), with
  // surrounding white space removed; false when there is none.
  bool FirstChildText(const std::string& parent, const std::string& child,
                      std::string* text) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace xml
