// Registry calls over the HKEY_LOCAL_MACHINE tree loaded from registry.reg.
#include <algorithm>

#include "platform/sim/state.h"

namespace sim {

// Destroys the subtree iteratively: the direct children go on a pending stack, and each popped
// node gives up its own children to that stack before it is destroyed. Every node is therefore
// destroyed childless, and the depth of the stack frames stays constant however deep the keys
// nest.
RegNode::~RegNode() {
  std::vector<std::unique_ptr<RegNode>> pending;
  for (auto& entry : children) pending.push_back(std::move(entry.second));
  children.clear();
  while (!pending.empty()) {
    std::unique_ptr<RegNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& entry : node->children) pending.push_back(std::move(entry.second));
    node->children.clear();
  }  // node now has no children, so its destructor does not descend
}

// The current contents move into the local old first and are freed when it leaves scope, after the
// new members are in place. So other may even be a key inside the old subtree: its members are
// moved out before that subtree goes.
RegNode& RegNode::operator=(RegNode&& other) {
  if (this != &other) {
    RegNode old(std::move(*this));  // the old subtree goes through the destructor above
    name = std::move(other.name);
    children = std::move(other.children);
    values = std::move(other.values);
    denyMasks = std::move(other.denyMasks);
  }
  return *this;
}

namespace {

// Splits on backslashes and drops empty parts. For example, "\SOFTWARE\\Vendor\" gives
// {"SOFTWARE", "Vendor"}, and an empty path gives no parts.
std::vector<std::string> SplitKeyPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound is <= so the text after the last separator is still taken. The loop ends once start
  // passes the end.
  while (start <= path.size()) {
    size_t sep = path.find('\\', start);
    if (sep == std::string::npos) sep = path.size();
    if (sep > start) parts.push_back(path.substr(start, sep - start));
    start = sep + 1;
  }
  return parts;
}

// Declared ahead because FindKey uses it before its definition.
std::vector<std::string> ViewParts(const std::string& path, uint32_t access);

// The key a path names in the requested view, or nullptr.
RegNode* FindKey(const std::string& path, uint32_t access) {
  // Walks from the root by upper-cased part, since children are keyed upper-cased. A path with no
  // parts yields the root itself.
  RegNode* node = &M().registry;
  for (const std::string& part : ViewParts(path, access)) {
    auto it = node->children.find(Upper(part));
    if (it == node->children.end()) return nullptr;
    node = it->second.get();
  }
  return node;
}

long Open(const std::string& path, uint32_t access, uint32_t requested, os::RegKey* key) {
  RegNode* node = FindKey(path, access);
  if (node == nullptr) return os::kErrorFileNotFound;
  // A mask denies when the requested rights contain all of its bits. For example, mask 0x0006
  // refuses requests for 0x0006 or 0x0007 but not 0x0002.
  for (uint32_t mask : node->denyMasks) {
    if ((requested & mask) == mask) return os::kErrorAccessDenied;
  }
  HandleData h;
  h.kind = os::HandleKind::kRegKey;
  h.key = node;
  // SetValue later checks these rights, not the rights of the key itself.
  h.keyRights = requested;
  *key = os::RegKey(NewHandle(h));
  return os::kErrorSuccess;
}

constexpr long kErrorKeyDeleted = 1018;
// The bit SetValue requires among a handle's rights.
constexpr uint32_t kKeySetValue = 0x0002;

// The path's parts in the requested view (SOFTWARE redirected for the 32-bit one).
std::vector<std::string> ViewParts(const std::string& path, uint32_t access) {
  std::vector<std::string> parts = SplitKeyPath(path);
  // The 64-bit view is used only when the 64-bit flag is set and the 32-bit flag is not. Access 0
  // therefore means the 32-bit view.
  const bool view32 = (access & os::kKeyWow64_64Key) == 0 || (access & os::kKeyWow64_32Key) != 0;
  // Only on a 64-bit machine, and not when the path already names Wow6432Node second, so
  // redirection never doubles. For example, "SOFTWARE\Vendor" with access 0 becomes SOFTWARE,
  // Wow6432Node, Vendor.
  if (M().bits == 64 && view32 && !parts.empty() && EqualNoCase(parts[0], "SOFTWARE") &&
      !(parts.size() > 1 && EqualNoCase(parts[1], "Wow6432Node"))) {
    parts.insert(parts.begin() + 1, "Wow6432Node");
  }
  return parts;
}

// A change to the tree moves every index: enumeration cursors start over.
void ForgetCursors() {
  for (auto& [raw, h] : M().handles) {
    // SIZE_MAX makes the next RegEnumKey walk from the first child. This also covers handles whose
    // key was deleted.
    if (h.kind == os::HandleKind::kRegKey) h.enumIndex = SIZE_MAX;
  }
}

// The key of that path, made with its missing parents; the root for no parts.
RegNode* MakeKeyPath(const std::vector<std::string>& parts) {
  RegNode* node = &M().registry;
  bool created = false;
  for (const std::string& part : parts) {
    // try_emplace leaves an empty pointer when it inserts, so the node is made here. Its name
    // keeps the case of the first creation, and later spellings reuse it.
    auto [it, inserted] = node->children.try_emplace(Upper(part));
    if (inserted) {
      it->second = std::make_unique<RegNode>();
      it->second->name = part;
      created = true;
    }
    node = it->second.get();
  }
  // Cursors are dropped only when a key was actually added.
  if (created) ForgetCursors();
  return node;
}


long CreateKey(const std::string& path, uint32_t access, os::RegKey* key) {
  // The view flags are not rights, so they are kept out of the deny-mask test and the stored
  // rights.
  const uint32_t rights = access & ~(os::kKeyWow64_64Key | os::kKeyWow64_32Key);
  // Missing keys are created before the deny check, so a refused call still leaves them in the
  // tree.
  RegNode* node = MakeKeyPath(ViewParts(path, access));
  // A path with no parts reaches the root, which never gets a handle here.
  if (node == &M().registry) return os::kErrorInvalidParameter;
  for (uint32_t mask : node->denyMasks) {
    if ((rights & mask) == mask) return os::kErrorAccessDenied;
  }
  HandleData h;
  h.kind = os::HandleKind::kRegKey;
  h.key = node;
  h.keyRights = rights;
  *key = os::RegKey(NewHandle(h));
  return os::kErrorSuccess;
}

long SetValue(const os::RegKey& key, const std::string& valueName, uint32_t type,
              const std::string& data) {
  // The checks run in this order: an unknown handle, then a deleted key, then missing set-value
  // rights.
  HandleData* h = FindHandle(os::HandleKind::kRegKey, key.get());
  if (h == nullptr) return os::kErrorInvalidHandle;
  if (h->key == nullptr) return kErrorKeyDeleted;
  if ((h->keyRights & kKeySetValue) == 0) return os::kErrorAccessDenied;
  // operator[] adds the value if absent. An existing one takes the new name case, type and data.
  RegValue& v = h->key->values[Upper(valueName)];
  v.name = valueName;
  v.type = type;
  v.data = data;
  return os::kErrorSuccess;
}

long DeleteTree(const std::string& path, uint32_t access) {
  const std::vector<std::string> parts = ViewParts(path, access);
  // No parts would mean the root, which cannot be deleted.
  if (parts.empty()) return os::kErrorAccessDenied;
  RegNode* parent = &M().registry;
  // Walks to the parent of the last part; a missing step is reported as not found.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto it = parent->children.find(Upper(parts[i]));
    if (it == parent->children.end()) return os::kErrorFileNotFound;
    parent = it->second.get();
  }
  auto it = parent->children.find(Upper(parts.back()));
  if (it == parent->children.end()) return os::kErrorFileNotFound;
  // Handles to the deleted keys stay valid handles but fail from now on.
  std::vector<const RegNode*> gone{it->second.get()};
  // Uses an index loop, because gone grows while it is read; a range-for would break on
  // reallocation. The subtree is gathered breadth-first.
  for (size_t i = 0; i < gone.size(); ++i) {
    for (const auto& [name, child] : gone[i]->children) gone.push_back(child.get());
  }
  // Handle pointers are cleared before the erase frees the nodes, so they never dangle.
  for (auto& [raw, h] : M().handles) {
    if (h.kind == os::HandleKind::kRegKey &&
        std::find(gone.begin(), gone.end(), h.key) != gone.end()) {
      h.key = nullptr;
    }
  }
  parent->children.erase(it);
  // Cursors may point into the erased subtree or into the parent's map, so all are reset.
  ForgetCursors();
  return os::kErrorSuccess;
}

}  // namespace

void ApplyValueOfProgram(const std::string& keyPath, const std::string& valueName, uint32_t type,
                         const std::string& data) {
  // SplitKeyPath is used directly: there is no Wow6432Node redirection, no rights check and no
  // deny masks. A path naming the root is silently ignored.
  RegNode* node = MakeKeyPath(SplitKeyPath(keyPath));
  if (node == &M().registry) return;
  RegValue& v = node->values[Upper(valueName)];
  v.name = valueName;
  v.type = type;
  v.data = data;
}

void SetValueOfProgram(const std::string& keyPath, const std::string& valueName, uint32_t type,
                       const std::string& data) {
  ApplyValueOfProgram(keyPath, valueName, type, data);
  std::vector<DurableValue>& kept = M().programValues;
  auto same = [&](const DurableValue& v) {
    return EqualNoCase(v.keyPath, keyPath) && EqualNoCase(v.valueName, valueName);
  };
  // One record is kept per key path and value name, both compared case-insensitively. A repeated
  // set moves the record to the end with the new data.
  std::erase_if(kept, same);
  kept.push_back({keyPath, valueName, type, data});
  SaveDurableState();
}

}  // namespace sim

namespace os {

long RegOpenKeyEx(const std::string& path, uint32_t access, RegKey* key) {
  const uint32_t rights = access & ~(kKeyWow64_64Key | kKeyWow64_32Key);
  // The full access still goes to Open, where it selects the view; only the rights drop the view
  // flags.
  return sim::Open(path, access, rights, key);
}

long RegOpenKey(const std::string& path, RegKey* key) {
  // MAXIMUM_ALLOWED: fails only when not even reading is allowed.
  return sim::Open(path, 0, kKeyRead, key);
}

long RegEnumKey(const RegKey& key, uint32_t index, uint32_t bufferSize, std::string* name) {
  sim::HandleData* h = sim::FindHandle(HandleKind::kRegKey, key.get());
  if (h == nullptr) return kErrorInvalidHandle;
  if (h->key == nullptr) return sim::kErrorKeyDeleted;
  const auto& children = h->key->children;
  // Children come in upper-cased name order, not in the order they were added.
  if (index >= children.size()) return kErrorNoMoreItems;
  // Every change to the tree drops the cursors, so a kept one is still valid.
  auto it = children.begin();
  size_t at = 0;
  // A cursor is reused only going forward. For example, after index 3, index 5 steps twice from
  // the cursor, while index 2 walks two steps from the first child.
  if (h->enumIndex != SIZE_MAX && h->enumIndex <= index) {
    it = h->enumAt;
    at = h->enumIndex;
  }
  std::advance(it, index - at);
  // The cursor moves even when the buffer is too small, so a retry at the same index costs no
  // walk.
  h->enumIndex = index;
  h->enumAt = it;
  const std::string& n = it->second->name;
  // The buffer must also hold the terminating NUL: a five-letter name needs six.
  if (n.size() + 1 > bufferSize) return kErrorMoreData;
  *name = n;
  return kErrorSuccess;
}

long RegQueryValueEx(const RegKey& key, const std::string& valueName, uint32_t* type,
                     std::string* data, uint32_t* size) {
  sim::HandleData* h = sim::FindHandle(HandleKind::kRegKey, key.get());
  if (h == nullptr) return kErrorInvalidHandle;
  if (h->key == nullptr) return sim::kErrorKeyDeleted;
  auto it = h->key->values.find(sim::Upper(valueName));
  if (it == h->key->values.end()) return kErrorFileNotFound;
  const sim::RegValue& v = it->second;
  const uint32_t needed = static_cast<uint32_t>(v.data.size());
  if (data != nullptr) {
    // Reading data requires a size; with data null, the call only reports the type and size.
    if (size == nullptr) return kErrorInvalidParameter;
    // For example, a 10-byte value with *size 8 sets *size to 10 and returns more data, leaving
    // data and type untouched.
    if (*size < needed) {
      *size = needed;
      return kErrorMoreData;
    }
    *data = v.data;
  }
  if (type != nullptr) *type = v.type;
  if (size != nullptr) *size = needed;
  return kErrorSuccess;
}

long RegCreateKeyEx(const std::string& path, uint32_t access, RegKey* key) {
  return sim::CreateKey(path, access, key);
}

long RegSetValueEx(const RegKey& key, const std::string& valueName, uint32_t type,
                   const std::string& data) {
  return sim::SetValue(key, valueName, type, data);
}

long RegDeleteTree(const std::string& path, uint32_t access) { return sim::DeleteTree(path, access); }

}  // namespace os
