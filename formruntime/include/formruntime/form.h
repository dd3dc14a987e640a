#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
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
// another kind, is a programming error reported with the name. A program's form, whose table
// is known when it is compiled, has these names checked then (FormOf, formof.h).
class Form : public Surface {
public:
    explicit Form(std::span<const Row> table);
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
    ControlArray<Image> imageArray(std::string_view name) const { return findArray<Image>(name, Image::kKind); }

protected:
    // The control of that name, of that kind or of any; T is the kind's class.
    template <class T>
    T& find(std::string_view name) const
    {
        return static_cast<T&>(find(name, T::kKind));
    }
    Control& find(std::string_view name, std::optional<Kind> kind) const;
    // The elements of the control array of that name, each of that kind; T is the kind's class.
    template <class T>
    ControlArray<T> findArray(std::string_view name, std::optional<Kind> kind) const
    {
        std::map<int, T*> elements;
        for (const auto& [index, control] : findElements(name, kind))
            elements.emplace(index, static_cast<T*>(control));
        return ControlArray<T>(std::string(name), std::move(elements));
    }

private:
    friend class Internals; // the runtime's way to the private side
    std::map<int, Control*> findElements(std::string_view name, std::optional<Kind> kind) const;
    std::unique_ptr<FormPrivate> m_d;
};

} // namespace fr
