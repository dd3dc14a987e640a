#pragma once
#include <functional>
#include <string>

namespace fr {

class ControlPrivate;
class Internals;

// What every control has: its name from the layout table and its visibility.
class Control {
public:
    explicit Control(ControlPrivate* d);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const;
    bool visible() const;
    void setVisible(bool visible);

protected:
    friend class Internals; // the runtime's way to the private side
    ControlPrivate* m_d; // owned by the form's window
};

} // namespace fr
