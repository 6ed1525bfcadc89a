#pragma once
// The asset description readers: one XML element of an asset index or group file becomes
// one asset. The factory picks the kind by the element's name (case-sensitive), creates
// it and runs that kind's reader, which reads the attributes (names matched without
// regard to case, missing ones taking their defaults) and calls the kind's Init once.
// Readers report nothing; the kinds check the values when they resolve and load.

#include "foundation/String.h"
#include "foundation/XMLTree.h"

class Asset;
class AssetAnimation;
class AssetBitmap;
class AssetBitmapImage;
class AssetColor;
class AssetCursor;
class AssetFont;
class AssetGroup;
class AssetSound;
class AssetSoundBank;
class AssetSoundProject;
class AssetUserGraphic;
class AssetUserSound;
class cXMLFile;

// The new asset of the kind the element names, owned by the caller, with its name written
// to `name`; null (nothing made, `name` untouched) for any other element name, "Group"
// included.
Asset* xCreateAssetFromElement(cString& name, XMLElement* element, cXMLFile& xml,
                               const char16_t* elementName);
// Names the group from the element's "tag".
void xReadAssetGroupElement(cXMLFile& xml, XMLElement* element, AssetGroup& group);

void xReadAnimationElement(XMLElement* element, cXMLFile& xml, AssetAnimation& asset,
                           cString& name);
void xReadBitmapElement(XMLElement* element, cXMLFile& xml, AssetBitmap& asset, cString& name);
void xReadBitmapImageElement(XMLElement* element, cXMLFile& xml, AssetBitmapImage& asset,
                             cString& name);
void xReadColorElement(XMLElement* element, cXMLFile& xml, AssetColor& asset, cString& name);
void xReadCursorElement(XMLElement* element, cXMLFile& xml, AssetCursor& asset, cString& name);
void xReadFontElement(XMLElement* element, cXMLFile& xml, AssetFont& asset, cString& name);
void xReadSoundElement(XMLElement* element, cXMLFile& xml, AssetSound& asset, cString& name);
void xReadSoundBankElement(XMLElement* element, cXMLFile& xml, AssetSoundBank& asset,
                           cString& name);
void xReadSoundProjectElement(XMLElement* element, cXMLFile& xml, AssetSoundProject& asset,
                              cString& name);
void xReadUserGraphicElement(XMLElement* element, cXMLFile& xml, AssetUserGraphic& asset,
                             cString& name);
void xReadUserSoundElement(XMLElement* element, cXMLFile& xml, AssetUserSound& asset,
                           cString& name);

// The sound keyword tables: type code (5 for anything unknown), cache mode (0 for anything
// unknown) and the priority value of a level (clamped to 1..8).
int32_t xSoundTypeFromText(const cString& text);
int32_t xSoundCacheModeFromText(const cString& text);
int32_t xSoundPriorityValue(int32_t level);
