gi.require_version("Thunarx", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import GObject, Gtk, Thunarx  # noqa: E402


class BlurbwiseDescription(GObject.GObject, Thunarx.PropertyPageProvider):
    def get_property_pages(self, files):
        def make_page(label, page):
            property_page = Thunarx.PropertyPage(label=label.get_text())
            property_page.add(page)
            return property_page

        return property_pages(files, make_page)
