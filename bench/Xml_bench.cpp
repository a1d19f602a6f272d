// Loading a 10 MiB XML document, against tinyxml2.
#include "misc/Xml.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include <tinyxml2.h>

using namespace KV;

namespace {

constexpr Long XML_FILE_SIZE = 10ll << 20;

// Elements with attributes, text data, entities, comments and self-closed tags, nested 4 deep,
// written into /tmp on first use and deleted when the program ends.
struct XmlFileOnDisk {
  std::string folder, path;
  XmlFileOnDisk() {
    char tmpl[] = "/tmp/kv_xml_bench_XXXXXX";
    if (!mkdtemp(tmpl)) return;
    folder = tmpl;
    path = folder + "/doc.xml";
    std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<library version=\"3\">\r\n";
    for (Int i = 0; Long(text.size()) < XML_FILE_SIZE; i++) {
      std::string n = std::to_string(i);
      text += "  <!-- mesh " + n + " -->\r\n";
      text += "  <mesh name=\"mesh " + n + "\" material=\"stone &amp; moss\" parts=\"3\">\r\n";
      text += "    <bounds min=\"-1.25 0 -3.5\" max=\"1.25 2.75 3.5\"/>\r\n";
      text += "    <description>a rock of the north shore, caf\xC3\xA9 &lt;" + n + "&gt; weathered by wind</description>\r\n";
      text += "    <part index=\"0\" flags=\"0x13\">\r\n";
      for (Int v = 0; v < 4; v++)
        text += "      <vertex x=\"" + std::to_string(v) + ".125\" y=\"-3.5\" z=\"0." + n + "\" uv=\"0.5 0.25\"/>\r\n";
      text += "      <indices>0 1 2 2 1 3 3 1 0</indices>\r\n";
      text += "    </part>\r\n";
      text += "  </mesh>\r\n";
    }
    text += "</library>\r\n";
    std::ofstream(path, std::ios::binary) << text;
  }
  ~XmlFileOnDisk() {
    if (!path.empty()) std::remove(path.c_str());
    if (!folder.empty()) rmdir(folder.c_str());
  }
};

const std::string &XmlFilePath() {
  static XmlFileOnDisk file;
  return file.path;
}

// Argument 0: loading and freeing the document; 1: loading only, the freeing left out of the time.
// load(doc, path) says whether it loaded; use(doc) asks the loaded document for what the job needs.
template <class Doc, class Load, class Use> void LoadLoop(benchmark::State &state, Load load, Use use) {
  const std::string &path = XmlFilePath();
  for (auto _ : state) {
    auto *doc = new Doc;
    if (!load(*doc, path)) {
      state.SkipWithError("can't load");
      delete doc;
      return;
    }
    use(*doc);
    if (state.range(0)) state.PauseTiming();
    delete doc;
    if (state.range(0)) state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * XML_FILE_SIZE);
}

Bool LoadTinyXml2(tinyxml2::XMLDocument &doc, const std::string &path) {
  return doc.LoadFile(path.c_str()) == tinyxml2::XML_SUCCESS;
}

void Load_XmlTree(benchmark::State &state) {
  LoadLoop<XmlTree>(state, [](XmlTree &tree, const std::string &path) { return tree.load(path.c_str()); },
                    [](XmlTree &tree) { benchmark::DoNotOptimize(tree.roots.count); });
}
BENCHMARK(Load_XmlTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Load_TinyXml2(benchmark::State &state) {
  LoadLoop<tinyxml2::XMLDocument>(state, LoadTinyXml2,
                                  [](tinyxml2::XMLDocument &doc) { benchmark::DoNotOptimize(doc.RootElement()); });
}
BENCHMARK(Load_TinyXml2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// tinyxml2 decodes entities in names, values and text only when they are first asked for; the
// engine's tree holds them decoded. The same job: every name, value and text asked for once.
Long TouchAll(const tinyxml2::XMLElement *e) {
  Long n = 0;
  for (; e; e = e->NextSiblingElement()) {
    n += Long(std::strlen(e->Name()));
    for (const tinyxml2::XMLAttribute *a = e->FirstAttribute(); a; a = a->Next())
      n += Long(std::strlen(a->Name()) + std::strlen(a->Value()));
    if (const char *t = e->GetText()) n += Long(std::strlen(t));
    n += TouchAll(e->FirstChildElement());
  }
  return n;
}

void Load_TinyXml2Decoded(benchmark::State &state) {
  LoadLoop<tinyxml2::XMLDocument>(state, LoadTinyXml2, [](tinyxml2::XMLDocument &doc) {
    benchmark::DoNotOptimize(TouchAll(doc.RootElement()));
  });
}
BENCHMARK(Load_TinyXml2Decoded)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
