#include "foundation/DataFileName.h"

#include "foundation/FileSystem.h"

cDataFileName::cDataFileName(const cString& given) : m_given(given) {
  const cString normal = xNormalizePathSlash(given);
  m_name = xResolveNormalizedPlatformFileName(normal);
  m_substituted = m_name != normal.GetString();
  // The language folder may bring back slashes of its own.
  if (m_substituted) m_name = xNormalizePathSlash(m_name);
  m_asGiven = !m_substituted && normal == given.GetString();
  m_relative = xIsRelativePath(m_name);
  m_utf8 = m_name.ToUTF8();
}

std::string cDataFileName::GetGivenUTF8() const { return m_asGiven ? m_utf8 : m_given.ToUTF8(); }

cString cDataFileName::GetExtension() const {
  if (m_substituted) return xGetFileExtension(m_given);
  // The name is the given one with its slashes normalised: the same extension.
  const int dot = m_name.ReverseFind(u'.');
  return dot < 0 ? cString() : m_name.Right(m_name.GetLength() - dot - 1);
}
