#pragma once
#include <functional>
#include <memory>
#include <optional>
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

    CommandButton& button(std::string_view name) const { return find<CommandButton>(name); }
    Label& label(std::string_view name) const { return find<Label>(name); }
    TextBox& textBox(std::string_view name) const { return find<TextBox>(name); }
    Image& image(std::string_view name) const { return find<Image>(name); }
    ListBox& listBox(std::string_view name) const { return find<ListBox>(name); }
    PictureBox& pictureBox(std::string_view name) const { return find<PictureBox>(name); }
    OptionButton& optionButton(std::string_view name) const { return find<OptionButton>(name); }
    Control& control(std::string_view name) const { return find(name, std::nullopt); } // of any kind
    ControlArray<Image> imageArray(std::string_view name) const;

private:
    friend class Internals; // the runtime's way to the private side
    // The control of that name, of the kind its class names.
    template <class T>
    T& find(std::string_view name) const
    {
        return static_cast<T&>(find(name, T::kKind));
    }
    Control& find(std::string_view name, std::optional<Kind> kind) const;
    std::unique_ptr<FormPrivate> m_d;
};

} // namespace fr
