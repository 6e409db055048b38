#pragma once

namespace quillmar {

// Lets pending window events through during long work (Escape and the Stop button act here).
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void PumpEvents() = 0;
};

class NoEventPump final : public EventPump {
public:
    void PumpEvents() override {}
};

}  // namespace quillmar
