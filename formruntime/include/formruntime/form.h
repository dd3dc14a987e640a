#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "formruntime/commandbutton.h"
#include "formruntime/controlarray.h"
#include "formruntime/image.h"
#include "formruntime/label.h"
#include "formruntime/layout.h"
#include "formruntime/listbox.h"
#include "formruntime/optionbutton.h"
#include "formruntime/picturebox.h"
#include "formruntime/surface.h"
#include "formruntime/textbox.h"

// Names: operations keep their table names (Cls, PSet, AddItem, LoadPicture); properties and
// the runtime's own functions are camelCase (caption, setCaption, listIndex, onClick).

namespace fr {

class FormPrivate;
class Internals;

// A window built from a layout table. The form is itself a drawing surface (Cls, Print ...).
// Controls are looked up by their table names; a name that is missing, or names a control of
// another kind, is a programming error reported with the name.
class Form : public Surface {
public:
    explicit Form(const Layout& layout);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    std::function<void()> onLoad;

    // Runs the Load handler, then shows the window with the focus on the first control in tab
    // order that takes it.
    void show();
    std::string caption() const;

    CommandButton& button(std::string_view name) const;
    Label& label(std::string_view name) const;
    TextBox& textBox(std::string_view name) const;
    Image& image(std::string_view name) const;
    ListBox& listBox(std::string_view name) const;
    PictureBox& pictureBox(std::string_view name) const;
    OptionButton& optionButton(std::string_view name) const;
    Control& control(std::string_view name) const;
    ControlArray<Image> imageArray(std::string_view name) const;

private:
    friend class Internals; // the runtime's way to the private side
    std::unique_ptr<FormPrivate> m_d;
};

} // namespace fr
