#include "facts/facts_json.h"

#include <utility>
#include <vector>

#include "inventory/json.h"

namespace kadmar::facts {

namespace {

// An object's fields, with the reasons and placeholders gathered for its closing members.
class Fields {
  public:
    explicit Fields(JsonWriter& out) : out_(out), object_(out) {}
    ~Fields() {
        if (!unknown_.empty()) {
            JsonObject reasons(object_.key("unknown"));
            for (const auto& [name, why] : unknown_) reasons.key(name).string(why);
        }
        if (!placeholders_.empty()) json_list(object_.key("placeholders"), placeholders_);
    }
    template <class T>
    void fact(std::string_view name, const Fact<T>& f) {
        JsonWriter& w = object_.key(name);
        if (!f.value) {
            w.put("null");
            unknown_.emplace_back(std::string(name), f.why);
            return;
        }
        if (f.placeholder) placeholders_.emplace_back(name);
        if constexpr (std::is_same_v<T, std::string>)
            w.string(*f.value);
        else if constexpr (std::is_same_v<T, bool>)
            w.boolean(*f.value);
        else
            w.number(*f.value);
    }
    // A list, or null with its reason.
    template <class T, class Each>
    void list(std::string_view name, const Fact<std::vector<T>>& f, Each each) {
        JsonWriter& w = object_.key(name);
        if (!f.value) {
            w.put("null");
            unknown_.emplace_back(std::string(name), f.why);
            return;
        }
        JsonArray items(w);
        for (const T& item : *f.value) {
            Fields inner(items.item());
            each(inner, item);
        }
    }
    // A list of texts, or null with its reason.
    void texts(std::string_view name, const Fact<std::vector<std::string>>& f) {
        JsonWriter& w = object_.key(name);
        if (!f.value) {
            w.put("null");
            unknown_.emplace_back(std::string(name), f.why);
            return;
        }
        json_list(w, *f.value);
    }
    JsonWriter& key(std::string_view name) { return object_.key(name); }
    JsonWriter& writer() { return out_; }

  private:
    JsonWriter& out_;
    JsonObject object_;
    std::vector<std::pair<std::string, std::string>> unknown_;
    std::vector<std::string> placeholders_;
};

void package(Fields& p, const Package& v) {
    p.fact("name", v.name);
    p.fact("version", v.version);
    p.fact("publisher", v.publisher);
    p.fact("install_date", v.install_date);
    p.fact("size_bytes", v.size_bytes);
}

void identity(Fields& f, const Identity& id) {
    {
        Fields s(f.key("system"));
        s.fact("manufacturer", id.system.manufacturer);
        s.fact("product", id.system.product);
        s.fact("version", id.system.version);
        s.fact("serial", id.system.serial);
        s.fact("uuid", id.system.uuid);
        s.fact("sku", id.system.sku);
        s.fact("family", id.system.family);
    }
    {
        Fields b(f.key("baseboard"));
        b.fact("manufacturer", id.baseboard.manufacturer);
        b.fact("product", id.baseboard.product);
        b.fact("serial", id.baseboard.serial);
    }
    {
        Fields c(f.key("chassis"));
        c.fact("type", id.chassis.type);
        c.fact("serial", id.chassis.serial);
    }
    {
        Fields b(f.key("bios"));
        b.fact("vendor", id.bios.vendor);
        b.fact("version", id.bios.version);
        b.fact("date", id.bios.date);
    }
    f.fact("os_install_id", id.os_install_id);
}

}  // namespace

void append_facts_json(std::string& out, const MachineFacts& facts) {
    JsonWriter w(out);
    Fields top(w);
    {
        Fields id(top.key("identity"));
        identity(id, facts.identity);
    }
    {
        Fields os(top.key("os"));
        os.fact("name", facts.os.name);
        os.fact("edition", facts.os.edition);
        os.fact("version", facts.os.version);
        os.fact("build", facts.os.build);
        os.fact("architecture", facts.os.architecture);
        os.fact("install_date", facts.os.install_date);
        os.fact("boot_time", facts.os.boot_time);
        os.fact("time_zone", facts.os.time_zone);
    }
    {
        Fields p(top.key("processor"));
        p.fact("model", facts.processor.model);
        p.fact("cores", facts.processor.cores);
        p.fact("threads", facts.processor.threads);
        p.fact("max_mhz", facts.processor.max_mhz);
    }
    top.list("memory", facts.memory, [](Fields& m, const MemoryModule& v) {
        m.fact("slot", v.slot);
        m.fact("size_bytes", v.size_bytes);
        m.fact("type", v.type);
        m.fact("speed_mts", v.speed_mts);
        m.fact("manufacturer", v.manufacturer);
        m.fact("part_number", v.part_number);
        m.fact("serial", v.serial);
    });
    top.list("disks", facts.disks, [](Fields& d, const Disk& v) {
        d.fact("name", v.name);
        d.fact("model", v.model);
        d.fact("serial", v.serial);
        d.fact("firmware", v.firmware);
        d.fact("size_bytes", v.size_bytes);
        d.fact("ssd", v.ssd);
        d.fact("bus", v.bus);
        d.fact("health", v.health);
    });
    top.list("volumes", facts.volumes, [](Fields& d, const Volume& v) {
        d.fact("mount", v.mount);
        d.fact("file_system", v.file_system);
        d.fact("label", v.label);
        d.fact("serial", v.serial);
        d.fact("total_bytes", v.total_bytes);
        d.fact("free_bytes", v.free_bytes);
    });
    top.list("network", facts.network, [](Fields& a, const Adapter& v) {
        a.fact("name", v.name);
        a.fact("mac", v.mac);
        a.fact("kind", v.kind);
        a.fact("speed_mbps", v.speed_mbps);
        a.texts("ipv4", v.ipv4);
        a.texts("ipv6", v.ipv6);
        a.fact("dhcp", v.dhcp);
    });
    top.list("monitors", facts.monitors, [](Fields& m, const Monitor& v) {
        m.fact("connector", v.connector);
        m.fact("maker", v.maker);
        m.fact("model", v.model);
        m.fact("product_code", v.product_code);
        m.fact("serial", v.serial);
        m.fact("week", v.week);
        m.fact("year", v.year);
        m.fact("width_cm", v.width_cm);
        m.fact("height_cm", v.height_cm);
        m.fact("width_px", v.width_px);
        m.fact("height_px", v.height_px);
    });
    top.list("printers", facts.printers, [](Fields& p, const Printer& v) {
        p.fact("name", v.name);
        p.fact("driver", v.driver);
        p.fact("port", v.port);
        p.fact("default", v.is_default);
    });
    top.list("software", facts.software, package);
    if (facts.software_sha256) top.fact("software_sha256", facts.software_sha256);
}

std::string software_list_json(const MachineFacts& facts) {
    std::string out;
    {
        JsonWriter w(out);
        JsonArray items(w);
        if (facts.software.value)
            for (const Package& p : *facts.software.value) {
                Fields f(items.item());
                package(f, p);
            }
    }
    return out;
}

std::string facts_json(const MachineFacts& facts) {
    std::string out;
    append_facts_json(out, facts);
    return out;
}

}  // namespace kadmar::facts
