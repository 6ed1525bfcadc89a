// The address object: a service provider and named components.
#include <cstring>

#include "compat/dplay8/Objects.h"

namespace plat {
namespace dplay8 {
namespace {

// Keeps an address as a provider GUID and a list of named, typed byte blocks, and reads it back as
// host text and a port number. AddComponent checks a block's size against its type before storing
// it, and the readers lean on that: Port copies four bytes without looking at the length again.
// Component names match exactly, while IsEqual folds ASCII case in the host text. Strings are kept
// as raw UTF-16 bytes, cut at their first zero unit when read, and leave through HostName as
// UTF-8.
std::u16string Text(const char16_t* name) { return name ? std::u16string(name) : std::u16string(); }

// Folds A to Z alone, so the result depends on no locale; an accented capital stays different from
// its small letter.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// The units of a string component, without its terminator and anything after it.
std::u16string Units(const std::vector<std::uint8_t>& data) {
  std::u16string text;
  // Stopping at i + 1 keeps the pair inside the data: empty data gives empty text, and an odd last
  // byte is ignored.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// Never fails on malformed UTF-16: a surrogate without its partner becomes U+FFFD, so the output
// is well-formed UTF-8.
std::string Utf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0 9F 98
      // 80. The extra step of i skips the low half just used.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Gives null for a null pointer and for an implementation of the interface that is not this class,
// so callers must test the result.
AddressObject* AddressObject::From(IDirectPlay8Address* address) {
  return dynamic_cast<AddressObject*>(address);
}

AddressObject* AddressObject::Make(const NetAddress& address) {
  AddressObject* made = new AddressObject();
  made->SetSP(&CLSID_DP8SP_TCPIP);
  const std::string ip = FormatIp(address.ip);
  // Widening char by char is enough because dotted text holds only ASCII digits and dots.
  const std::u16string host(ip.begin(), ip.end());
  made->AddComponent(DPNA_KEY_HOSTNAME, host.c_str(), DWORD((host.size() + 1) * 2),
                     DPNA_DATATYPE_STRING);
  const DWORD port = address.port;
  made->AddComponent(DPNA_KEY_PORT, &port, 4, DPNA_DATATYPE_DWORD);
  return made;
}

ULONG AddressObject::AddRef() { return ++m_references; }

ULONG AddressObject::Release() {
  // The count is kept in a local because the member is gone after the delete.
  const ULONG left = --m_references;
  if (left == 0) delete this;
  return left;
}

HRESULT AddressObject::SetSP(const GUID* provider) {
  if (!provider) return DPNERR_INVALIDPARAM;
  if (*provider != CLSID_DP8SP_TCPIP) return DPNERR_UNSUPPORTED;
  m_provider = *provider;
  m_hasProvider = true;
  return DPN_OK;
}

HRESULT AddressObject::GetSP(GUID* provider) {
  if (!provider) return DPNERR_INVALIDPARAM;
  if (!m_hasProvider) return DPNERR_DOESNOTEXIST;
  *provider = m_provider;
  return DPN_OK;
}

HRESULT AddressObject::AddComponent(const char16_t* name, const void* data, DWORD dataSize,
                                    DWORD dataType) {
  // Null data is accepted with size 0, but only a binary component passes the size checks below
  // with it.
  if (!name || *name == 0 || (dataSize > 0 && !data)) return DPNERR_INVALIDPARAM;
  switch (dataType) {
    case DPNA_DATATYPE_STRING:
      // Two bytes is the least, an empty string's terminator. The terminator itself is not checked
      // for; Units also ends at the end of the data.
      if (dataSize < 2 || dataSize % 2 != 0) return DPNERR_INVALIDPARAM;
      break;
    case DPNA_DATATYPE_DWORD:
      if (dataSize != 4) return DPNERR_INVALIDPARAM;
      break;
    case DPNA_DATATYPE_GUID:
      if (dataSize != sizeof(GUID)) return DPNERR_INVALIDPARAM;
      break;
    case DPNA_DATATYPE_BINARY:
      break;
    default:
      return DPNERR_INVALIDPARAM;
  }
  Component component{Text(name), dataType, {}};
  const std::uint8_t* bytes = static_cast<const std::uint8_t*>(data);
  component.data.assign(bytes, bytes + dataSize);
  for (Component& existing : m_components) {
    if (existing.name == component.name) {
      // Replacing in place keeps names unique, so Find has at most one match.
      existing = std::move(component);
      return DPN_OK;
    }
  }
  m_components.push_back(std::move(component));
  return DPN_OK;
}

HRESULT AddressObject::GetComponentByName(const char16_t* name, void* buffer, DWORD* bufferSize,
                                          DWORD* dataType) {
  if (!name || !bufferSize || !dataType) return DPNERR_INVALIDPARAM;
  const Component* component = Find(Text(name));
  if (!component) return DPNERR_DOESNOTEXIST;
  const DWORD size = DWORD(component->data.size());
  // A null buffer is the way to ask for the size, and gets this answer even for an empty
  // component. The data type is left unwritten here.
  if (!buffer || *bufferSize < size) {
    *bufferSize = size;
    return DPNERR_BUFFERTOOSMALL;
  }
  // An empty vector may give a null data pointer, which memcpy must not receive.
  if (size > 0) std::memcpy(buffer, component->data.data(), size);
  *bufferSize = size;
  *dataType = component->type;
  return DPN_OK;
}

HRESULT AddressObject::Duplicate(IDirectPlay8Address** copy) {
  if (!copy) return DPNERR_INVALIDPARAM;
  AddressObject* made = new AddressObject();
  // The copy gets its own components but not the reference count; it starts with its own
  // reference.
  made->m_hasProvider = m_hasProvider;
  made->m_provider = m_provider;
  made->m_components = m_components;
  *copy = made;
  return DPN_OK;
}

HRESULT AddressObject::IsEqual(IDirectPlay8Address* other) {
  AddressObject* that = From(other);
  if (!that) return DPNERR_INVALIDPARAM;
  if (m_hasProvider != that->m_hasProvider || (m_hasProvider && m_provider != that->m_provider))
    return DPNSUCCESS_NOTEQUAL;
  // Port gives 0 for a missing port, so an address without one equals an address with port 0.
  // Components other than host and port play no part.
  if (Port() != that->Port()) return DPNSUCCESS_NOTEQUAL;
  const Component* mine = Find(DPNA_KEY_HOSTNAME);
  const Component* theirs = that->Find(DPNA_KEY_HOSTNAME);
  const std::u16string a = mine ? Units(mine->data) : std::u16string();
  const std::u16string b = theirs ? Units(theirs->data) : std::u16string();
  if (a.size() != b.size()) return DPNSUCCESS_NOTEQUAL;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return DPNSUCCESS_NOTEQUAL;
  return DPNSUCCESS_EQUAL;
}

bool AddressObject::IsTcpip() const { return m_hasProvider && m_provider == CLSID_DP8SP_TCPIP; }

std::string AddressObject::HostName() const {
  const Component* component = Find(DPNA_KEY_HOSTNAME);
  if (!component || component->type != DPNA_DATATYPE_STRING) return std::string();
  return Utf8(Units(component->data));
}

std::uint32_t AddressObject::Port() const {
  const Component* component = Find(DPNA_KEY_PORT);
  if (!component || component->type != DPNA_DATATYPE_DWORD) return 0;
  std::uint32_t port = 0;
  // memcpy avoids an unaligned read; the bytes are in the machine's own order, as Make stored
  // them.
  std::memcpy(&port, component->data.data(), 4);
  return port;
}

// The pointer is into m_components, so it holds only until a component is added.
const AddressObject::Component* AddressObject::Find(const std::u16string& name) const {
  for (const Component& component : m_components)
    if (component.name == name) return &component;
  return nullptr;
}

}  // namespace dplay8
}  // namespace plat
