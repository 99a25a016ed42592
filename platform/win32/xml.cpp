// XML documents on Windows: MSXML's DOMDocument through COM.
#include "platform/xml.h"

#include "platform/win32/win32_api.h"

#include <msxml2.h>

#include <string>

namespace xml {

namespace {

// Owns one reference to a COM interface: out() lends the empty slot to a call that fills it, and
// the destructor releases whatever is held.
template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// Owns a BSTR. The constructor converts from the ANSI code page, sizing first and filling second,
// and an empty input gives a zero-length BSTR. out() takes a BSTR that a callee allocates, and the
// destructor frees it.
class Bstr {
 public:
  explicit Bstr(const std::string& text) {
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    b_ = ::SysAllocStringLen(nullptr, static_cast<UINT>(n));
    if (b_ != nullptr && n > 0) {
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), b_, n);
    }
  }
  Bstr() = default;
  ~Bstr() { ::SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return b_; }
  BSTR* out() { return &b_; }

 private:
  BSTR b_ = nullptr;
};

// SysStringLen of a null BSTR is 0, so a null or empty text gives an empty string.
std::string Narrow(BSTR text) {
  const int length = static_cast<int>(::SysStringLen(text));
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text, length, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

// IXMLDOMDocument2 (setProperty, getProperty); mingw-w64's libuuid lacks it.
const IID kIidXmlDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Whether the prolog (before the document element) holds a document type
// declaration: only a byte-order mark, white space, the XML declaration,
// processing instructions and comments may come before it.
bool DeclaresDocumentType(const std::string& text) {
  // Take a BOM, then <?xml version="1.0"?>, a newline, <!-- c --> and <!DOCTYPE r>: the scan skips
  // the 3 BOM bytes, the declaration and the comment, then finds <!DOCTYPE and returns true. A
  // text starting with <r/> returns false at once. An unclosed declaration or comment also returns
  // false, which leaves the decision to the parser and to the doctype check in Load.
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (;;) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) return false;
    if (text.compare(at, 2, "<?") == 0) {
      at = text.find("?>", at + 2);
      if (at == std::string::npos) return false;
      at += 2;
    } else if (text.compare(at, 4, "<!--") == 0) {
      at = text.find("-->", at + 4);
      if (at == std::string::npos) return false;
      at += 3;
    } else {
      return text.compare(at, 9, "<!DOCTYPE") == 0;
    }
  }
}

// VT_BOOL takes VARIANT_TRUE (-1), not 1; the name BSTR is freed after the call.
HRESULT SetBoolProperty(IXMLDOMDocument2* doc, const wchar_t* name, bool value) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  BSTR n = ::SysAllocString(name);
  const HRESULT hr = doc->setProperty(n, v);
  ::SysFreeString(n);
  return hr;
}

HRESULT SetLongProperty(IXMLDOMDocument2* doc, const wchar_t* name, long value) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  BSTR n = ::SysAllocString(name);
  const HRESULT hr = doc->setProperty(n, v);
  ::SysFreeString(n);
  return hr;
}

// A property as the document reports it, converted to type; false when it
// does not report it.
bool GetProperty(IXMLDOMDocument2* doc, const wchar_t* name, VARTYPE type, VARIANT* out) {
  // out is initialised before VariantChangeType and holds a value only when true is returned; v is
  // cleared either way.
  VARIANT v;
  ::VariantInit(&v);
  BSTR n = ::SysAllocString(name);
  const HRESULT hr = doc->getProperty(n, &v);
  ::SysFreeString(n);
  if (FAILED(hr)) return false;
  ::VariantInit(out);
  const bool ok = SUCCEEDED(::VariantChangeType(out, &v, 0, type));
  ::VariantClear(&v);
  return ok;
}

}  // namespace

// Owns one reference to the parsed document; doc is null when nothing is loaded or the load
// failed.
struct Document::Impl {
  IXMLDOMDocument2* doc = nullptr;
  bool refusedDocumentType = false;
  ~Impl() {
    if (doc != nullptr) doc->Release();
  }
};

Document::Document() : impl_(std::make_unique<Impl>()) {}
Document::~Document() = default;

bool Document::Load(const std::string& text) {
  // A fresh Impl drops any earlier document and flag, so a failed Load leaves no document from
  // before.
  impl_ = std::make_unique<Impl>();
  if (DeclaresDocumentType(text)) {
    impl_->refusedDocumentType = true;
    return false;
  }
  os::win32::EnsureCom();
  CLSID clsid;
  // Uses a version-independent ProgID and requests IXMLDOMDocument2 through the local IID.
  if (FAILED(::CLSIDFromProgID(L"MSXML2.DOMDocument", &clsid))) return false;
  IXMLDOMDocument2* doc = nullptr;
  if (FAILED(::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, kIidXmlDomDocument2,
                                reinterpret_cast<void**>(&doc)))) {
    return false;
  }
  impl_->doc = doc;
  // Synchronous, so loadXML has finished parsing by the time it returns.
  doc->put_async(VARIANT_FALSE);
  // MSXML 3.0 allows DTDs and resolves externals by default: an entity could
  // read a local file or make the agent fetch a URL as SYSTEM. A parser that
  // ignores a setting is still covered: the prolog check above and the
  // doctype check below refuse every document with a DTD.
  doc->put_validateOnParse(VARIANT_FALSE);
  doc->put_resolveExternals(VARIANT_FALSE);
  (void)SetBoolProperty(doc, L"ProhibitDTD", true);
  (void)SetLongProperty(doc, L"MaxElementDepth", kMaxElementDepth);
  Bstr source(text);
  VARIANT_BOOL ok = VARIANT_FALSE;
  // On failure impl_->doc is cleared before Release, so later queries see no document.
  if (FAILED(doc->loadXML(source.get(), &ok)) || ok != VARIANT_TRUE) {
    impl_->doc = nullptr;
    doc->Release();
    return false;
  }
  Com<IXMLDOMDocumentType> doctype;
  // S_OK with a non-null node means the parsed document has a document type, and it is refused
  // just as the prolog check would refuse it.
  if (doc->get_doctype(doctype.out()) == S_OK && doctype.get() != nullptr) {
    impl_->doc = nullptr;
    doc->Release();
    impl_->refusedDocumentType = true;
    return false;
  }
  return true;
}

bool Document::RefusedDocumentType() const { return impl_->refusedDocumentType; }

// Fields keep their ParserSettings defaults when there is no document or the parser does not
// report a value.
Document::ParserSettings Document::ReadBackSettings() const {
  ParserSettings settings;
  IXMLDOMDocument2* doc = impl_->doc;
  if (doc == nullptr) return settings;
  VARIANT_BOOL flag = VARIANT_FALSE;
  if (doc->get_resolveExternals(&flag) == S_OK) settings.resolveExternals = flag == VARIANT_TRUE;
  if (doc->get_validateOnParse(&flag) == S_OK) settings.validateOnParse = flag == VARIANT_TRUE;
  VARIANT v;
  if (GetProperty(doc, L"ProhibitDTD", VT_BOOL, &v)) settings.prohibitDtd = v.boolVal == VARIANT_TRUE;
  if (GetProperty(doc, L"MaxElementDepth", VT_I4, &v)) settings.maxElementDepth = v.lVal;
  return settings;
}

// name is passed as a selectSingleNode query, so it is matched as an expression against the
// document; the result is true only when a node comes back.
bool Document::HasRoot(const std::string& name) const {
  if (impl_->doc == nullptr) return false;
  Com<IXMLDOMNode> node;
  Bstr query(name);
  return impl_->doc->selectSingleNode(query.get(), node.out()) == S_OK && node.get() != nullptr;
}

bool Document::FirstChildText(const std::string& parent, const std::string& child, std::string* text) const {
  if (impl_->doc == nullptr) return false;
  Com<IXMLDOMNodeList> list;
  Bstr pattern(parent + "/" + child);
  // The joined "parent/child" string is passed as the tag name to getElementsByTagName. Only the
  // first match's text is returned, and a match with empty text gives true with an empty string.
  if (FAILED(impl_->doc->getElementsByTagName(pattern.get(), list.out())) || list.get() == nullptr) return false;
  Com<IXMLDOMNode> first;
  if (list->get_item(0, first.out()) != S_OK || first.get() == nullptr) return false;
  Bstr value;
  if (FAILED(first->get_text(value.out()))) return false;
  *text = Narrow(value.get());
  return true;
}

}  // namespace xml
