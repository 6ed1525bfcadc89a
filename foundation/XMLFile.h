#pragma once
// cXMLFile: every XML data file of the engine is read through it. It loads a whole file
// through cFile (so data may come from the archives), accepts UTF-16 in either byte
// order or 8-bit text (UTF-8 when valid, else one character per byte), and parses it
// into an XMLElement tree (foundation/XMLTree.h) that callers walk with element handles.
//
// Element handles stay valid until the file object is destroyed, loaded again or given a
// new file name. A file object and its tree belong to one thread.
//
// Lookups: FindElement matches each "/"-separated path segment as a case-insensitive
// prefix of a child's name and takes the first match; GetFirstChildNamed matches whole
// names case-sensitively; attribute names match whole and case-insensitively; a missing
// integer or float attribute reads as 0.
//
// Floats are checked where they are read (checked::HoldFloat): a value that is not finite
// (NaN, an infinity) reads as a missing one, a finite value beyond its range as the nearer
// end, and either is reported once, naming the file, the element and the attribute.

#include <cstddef>

#include "foundation/String.h"
#include "foundation/XMLTree.h"

class XMLFileImpl;

class cXMLFile {
 public:
  // The largest data file read, in bytes: far above any file a game ships (the whole
  // text of a dialogue-heavy game, 50,000 keys of a paragraph each, is about 40 MB in
  // UTF-16), and small enough that reading and widening one stays within a few hundred
  // megabytes. A larger file is refused and reported before it is read.
  static constexpr std::size_t kMaxFileSize = std::size_t(128) << 20;

  cXMLFile();
  virtual ~cXMLFile();
  cXMLFile(const cXMLFile&) = delete;
  cXMLFile& operator=(const cXMLFile&) = delete;

  // Frees any tree, clears the iteration state and stores the name.
  bool SetFileName(const cString& name);
  const cString& GetFileName() const;

  // Reads and parses the stored file, replacing any earlier tree. A parse error is
  // logged as "XML error: <name> near line <n>" and leaves no tree.
  bool Load();
  // The same from bytes already in memory (the file's whole content); more than
  // kMaxFileSize bytes are refused as in Load.
  bool LoadFromMemory(const void* bytes, std::size_t length);

  XMLElement* GetRoot() const;
  XMLElement* FindElement(const char16_t* path) const;

  // Child iteration in document order (one running iteration per file object).
  XMLElement* GetFirstChild(XMLElement* element);
  XMLElement* GetNextChild();
  // Iteration over the children of exactly this name (case-sensitive); it has its own
  // state, so it may run inside a plain child iteration.
  XMLElement* GetFirstChildNamed(XMLElement* element, const char16_t* name);
  XMLElement* GetNextChildNamed();
  int GetChildCount(XMLElement* element) const;
  int GetChildCountNamed(XMLElement* element, const char16_t* name) const;

  bool HasAttribute(XMLElement* element, const char16_t* name) const;
  // Null for a missing attribute and for one written without a value.
  const char16_t* GetAttribute(XMLElement* element, const char16_t* name) const;
  int GetAttributeInt(XMLElement* element, const char16_t* name) const;
  // Held inside [-checked::kFloatLimit, checked::kFloatLimit]; missing or refused: 0.
  float GetAttributeFloat(XMLElement* element, const char16_t* name) const;
  // Held inside [low, high]; missing or refused (not finite): fallback.
  float GetAttributeFloat(XMLElement* element, const char16_t* name, double low, double high,
                          float fallback) const;
  // The first text of the element, or null.
  const char16_t* GetText(XMLElement* element) const;
  int GetTextInt(XMLElement* element) const;
  // Held like GetAttributeFloat; no text or refused: 0.
  float GetTextFloat(XMLElement* element) const;
  const char16_t* GetName(XMLElement* element) const;

  int GetErrorCode() const;
  const char* GetErrorString() const;

  // Editing and saving.
  // Frees the tree and the file name and starts an empty document.
  void New();
  // Frees the tree and empties the file name.
  void Clear();
  // Frees the tree and keeps the file name.
  void Unload();
  // Creates every missing element on the path; false for a path with an empty segment.
  bool CreateElement(const char16_t* path);
  // Empties the element at the path; it stays in its parent without a name. False when
  // there is no such element.
  bool DeleteElement(const char16_t* path);
  // The first attribute whose name is a prefix of the given one (case ignored) gets the
  // value; without one, a new attribute is added. False when the element is missing.
  bool SetAttribute(const char16_t* path, const char16_t* name, const char16_t* value);
  bool SetAttribute(const char16_t* path, const char16_t* name, int value);
  bool SetAttribute(const char16_t* path, const char16_t* name, float value);
  // The first text of the element gets the text, or a text is added.
  bool SetText(const char16_t* path, const char16_t* text);
  bool SetText(const char16_t* path, int value);
  bool SetText(const char16_t* path, float value);
  // Writes the tree (XMLCreateString with indentation 0) to the stored file name as
  // UTF-8. Error 10 and false without a name or when the file cannot be written.
  bool Save();

 private:
  XMLFileImpl* m_impl;
};

// The integer and float readings of attribute and text values: "%d" and "%f" style
// (leading blanks skipped, optional sign); 0 for a null text or one that does not
// begin with a number.
// Beyond a float's range (or a double's, for XMLReadDouble) a number reads as the
// infinity of its sign, and below it as zero, as scanf reads it. Readers that parse a value
// themselves hold it with XMLHoldFloat.
int XMLReadInt(const char16_t* text);
float XMLReadFloat(const char16_t* text);
double XMLReadDouble(const char16_t* text);
// Up to `most` numbers separated by commas, as scanf reads "%f,%f,...": each read as
// XMLReadDouble reads it; reading stops at text that is no number or a number that no
// comma follows. The count read; the values after it are left alone.
int XMLReadNumberList(const char16_t* text, double* values, int most);

// A float a reader took from a data file, held inside [low, high] (checked::HoldFloat):
// the value when it is finite and inside; otherwise fallback (NaN, the infinities) or the
// nearer end, with one report naming the file, the element and the attribute (null: the
// element's text).
float XMLHoldFloat(double value, double low, double high, float fallback, const cString& file,
                   const char16_t* element, const char16_t* attribute);

// The text of a file's bytes as the loader decodes it: UTF-16 little- or big-endian with
// or without a byte-order mark (told from the first two bytes), else 8-bit text (UTF-8
// when valid, else one character per byte) without a leading U+FEFF. The text ends at
// its first zero unit.
cString XMLDecodeFileBytes(const void* bytes, std::size_t length);
