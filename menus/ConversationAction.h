#pragma once
// ConversationAction: one step of a conversation, made from an "Action" element by the
// factory keyed by its "type". Execute starts the step by calling one operation of the
// conversation screen; the screen decides when the step is over. Talk variants
// ("talk_female", "talk_oldmale" ...) are dropped at load time when they do not fit the
// hero kind.

#include "foundation/String.h"

class cXMLFile;
struct XMLElement;

class ConversationAction {
 public:
  virtual ~ConversationAction() = default;
  virtual bool IsComplete() { return true; }
  virtual bool Execute() { return true; }
  virtual void ReadXML(cXMLFile& xml, XMLElement* element) = 0;

  // A new action for the element, or null for an unknown type or a dropped variant.
  static ConversationAction* Create(cXMLFile& xml, XMLElement* element, const cString& heroKind);
  // True when the talk variant type (one of the eight "talk_..." names) fits the kind.
  static bool TalkVariantFits(const cString& type, const cString& heroKind);
};

class ConversationActionTalk : public ConversationAction {
 public:
  bool Execute() override;
  void ReadXML(cXMLFile& xml, XMLElement* element) override;
  int m_character = 0;
  cString m_text;
};

class ConversationActionFade : public ConversationAction {
 public:
  explicit ConversationActionFade(bool fadeOut) : m_fadeOut(fadeOut) {}
  bool Execute() override;
  void ReadXML(cXMLFile& xml, XMLElement* element) override;
  bool m_fadeBlack = false;
  bool m_fadeOut = false;
  int m_time = 0;
};

class ConversationActionBackdrop : public ConversationAction {
 public:
  bool Execute() override;
  void ReadXML(cXMLFile& xml, XMLElement* element) override;
  cString m_file;
};

class ConversationActionRemoveChar : public ConversationAction {
 public:
  bool Execute() override;
  void ReadXML(cXMLFile& xml, XMLElement* element) override;
  int m_character = 0;
  int m_time = 0;
};

class ConversationActionAddChar : public ConversationAction {
 public:
  bool Execute() override;
  void ReadXML(cXMLFile& xml, XMLElement* element) override;
  int m_character = 0;
  int m_time = 0;
  cString m_file;
};

class ConversationActionChangeBubble : public ConversationAction {
 public:
  explicit ConversationActionChangeBubble(int bubble) : m_bubble(bubble) {}
  bool Execute() override;
  void ReadXML(cXMLFile&, XMLElement*) override {}
  int m_bubble = 0;
};
