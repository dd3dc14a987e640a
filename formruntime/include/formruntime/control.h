#pragma once
#include <functional>
#include <memory>
#include <string>

namespace fr {

class ControlPrivate;
class Internals;

// What every control has: its name from the layout table and its visibility.
class Control {
public:
    explicit Control(std::unique_ptr<ControlPrivate> d);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const;
    bool visible() const;
    void setVisible(bool visible);

protected:
    friend class Internals; // the runtime's way to the private side
    // The control's own: the form owns its controls (FormPrivate::controls), each control its
    // private part, and the form's window the widget that part points to.
    std::unique_ptr<ControlPrivate> m_d;
};

} // namespace fr
