#pragma once

// A small editor delegate with real parameters that records what the controls send.

#include "platform/core/IEditorDelegate.h"
#include "platform/core/IParam.h"

#include <cstring>
#include <string>
#include <vector>

class FakeDelegate : public iplug::IEditorDelegate
{
public:
  enum Param
  {
    kWet,    // 0..100 %, step 0.1
    kMode,   // enumeration of four
    kRatio,  // -10..10, no unit label
    kBypass, // bool
    kDry,    // 0..100 %, step 1
    kGroup,  // enumeration "t0", "t1", "t2", default 1
    kSlots,  // enumeration of twelve, "g0" .. "g11"
    kNumParams
  };

  struct Message
  {
    int msgTag, ctrlTag, dataSize;
    std::string text;           // read from the address during the call (size 8)
    int byte = -1;              // the single byte of a one-byte message
    const void* data = nullptr; // the address itself
  };

  FakeDelegate() : IEditorDelegate(kNumParams)
  {
    GetParam(kWet)->InitDouble("Wet Out.", 100., 0., 100., 0.1, "%");
    GetParam(kMode)->InitEnum("Mode", 0, {"ST.", "D. M.", "MID", "SIDE"});
    GetParam(kRatio)->InitDouble("Ratio", 2., -10., 10., 1., "");
    GetParam(kBypass)->InitBool("Bypass", false);
    GetParam(kDry)->InitPercentage("Dry Out.", 0.);
    GetParam(kGroup)->InitEnum("Group", 1, {"t0", "t1", "t2"});
    std::vector<std::string> slots;
    for (int i = 0; i < 12; ++i) slots.push_back("g" + std::to_string(i));
    GetParam(kSlots)->InitEnum("Slots", 0, slots);
  }

  void SendParameterValueFromUI(int paramIdx, double value) override
  {
    edits.push_back({paramIdx, value});
    IEditorDelegate::SendParameterValueFromUI(paramIdx, value);
  }
  void BeginInformHostOfParamChangeFromUI(int paramIdx) override
  {
    gestures.push_back("begin " + std::to_string(paramIdx));
  }
  void EndInformHostOfParamChangeFromUI(int paramIdx) override
  {
    gestures.push_back("end " + std::to_string(paramIdx));
  }
  bool HandleEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override
  {
    Message m{msgTag, ctrlTag, dataSize, {}, -1, data};
    // The edit box's texts (message 99), read no further than their size.
    if (msgTag == 99 && dataSize > 0 && data)
      m.text.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), static_cast<size_t>(dataSize)));
    if (dataSize == 1 && data) m.byte = *static_cast<const unsigned char*>(data);
    messages.push_back(m);
    return true;
  }

  struct Edit
  {
    int paramIdx;
    double value;
  };
  std::vector<Edit> edits;
  std::vector<std::string> gestures;
  std::vector<Message> messages;
};
