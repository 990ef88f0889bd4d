#include "hd/crt.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// OpenGL entry points, looked up by name at run time; the table's order is
// the order of the look-ups and of the "crt: no %s" check.
#define CRT_GL_FUNCS(X)                                                                      \
    X(GLuint, CreateShader, (GLenum))                                                        \
    X(void, ShaderSource, (GLuint, GLsizei, const GLchar* const*, const GLint*))             \
    X(void, CompileShader, (GLuint))                                                         \
    X(void, GetShaderiv, (GLuint, GLenum, GLint*))                                           \
    X(void, GetShaderInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                          \
    X(void, DeleteShader, (GLuint))                                                          \
    X(GLuint, CreateProgram, (void))                                                         \
    X(void, AttachShader, (GLuint, GLuint))                                                  \
    X(void, BindAttribLocation, (GLuint, GLuint, const GLchar*))                             \
    X(void, LinkProgram, (GLuint))                                                           \
    X(void, GetProgramiv, (GLuint, GLenum, GLint*))                                          \
    X(void, GetProgramInfoLog, (GLuint, GLsizei, GLsizei*, GLchar*))                         \
    X(void, DeleteProgram, (GLuint))                                                         \
    X(void, UseProgram, (GLuint))                                                            \
    X(GLint, GetUniformLocation, (GLuint, const GLchar*))                                    \
    X(void, GetActiveUniform, (GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*)) \
    X(void, Uniform1i, (GLint, GLint))                                                       \
    X(void, Uniform1f, (GLint, GLfloat))                                                     \
    X(void, Uniform2f, (GLint, GLfloat, GLfloat))                                            \
    X(void, UniformMatrix4fv, (GLint, GLsizei, GLboolean, const GLfloat*))                   \
    X(void, GenFramebuffers, (GLsizei, GLuint*))                                             \
    X(void, DeleteFramebuffers, (GLsizei, const GLuint*))                                    \
    X(void, BindFramebuffer, (GLenum, GLuint))                                               \
    X(void, FramebufferTexture2D, (GLenum, GLenum, GLenum, GLuint, GLint))                   \
    X(GLenum, CheckFramebufferStatus, (GLenum))                                              \
    X(void, GenTextures, (GLsizei, GLuint*))                                                 \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                        \
    X(void, BindTexture, (GLenum, GLuint))                                                   \
    X(void, TexImage2D, (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)) \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                          \
    X(void, TexParameterfv, (GLenum, GLenum, const GLfloat*))                                \
    X(void, ActiveTexture, (GLenum))                                                         \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                      \
    X(void, GenBuffers, (GLsizei, GLuint*))                                                  \
    X(void, BindBuffer, (GLenum, GLuint))                                                    \
    X(void, BufferData, (GLenum, GLsizeiptr, const void*, GLenum))                           \
    X(void, VertexAttribPointer, (GLuint, GLint, GLenum, GLboolean, GLsizei, const void*))   \
    X(void, EnableVertexAttribArray, (GLuint))                                               \
    X(void, DisableVertexAttribArray, (GLuint))                                              \
    X(void, GenVertexArrays, (GLsizei, GLuint*))                                             \
    X(void, BindVertexArray, (GLuint))                                                       \
    X(void, DrawArrays, (GLenum, GLint, GLsizei))                                            \
    X(void, GetIntegerv, (GLenum, GLint*))                                                   \
    X(void, Enable, (GLenum))                                                                \
    X(void, Disable, (GLenum))                                                               \
    X(GLboolean, IsEnabled, (GLenum))                                                        \
    X(GLenum, GetError, (void))                                                              \
    X(const GLubyte*, GetString, (GLenum))                                                   \
    X(void, GetTexParameteriv, (GLenum, GLenum, GLint*))

struct Gl {
#define CRT_GL_MEMBER(ret, name, args) ret(APIENTRY* name) args;
    CRT_GL_FUNCS(CRT_GL_MEMBER)
#undef CRT_GL_MEMBER
};

const char* const gl_names[] = {
#define CRT_GL_NAME(ret, name, args) "gl" #name,
    CRT_GL_FUNCS(CRT_GL_NAME)
#undef CRT_GL_NAME
};
constexpr int GL_FUNCS = (int)(sizeof gl_names / sizeof gl_names[0]);
// 48 for the chain, and one to put back the sampling of the renderer's frame
// texture after the copy.
static_assert(GL_FUNCS == 49, "the chain looks up 49 entry points");
static_assert(sizeof(Gl) == GL_FUNCS * sizeof(void*), "one pointer per entry point");

// One row per pass: how its output is sized from its input (0 factor of the
// input, 1 absolute pixels, 2 the destination), how it samples its input,
// whether its output keeps half floats, and the name later passes read it by.
struct ChainRow {
    int wrule;
    float wval;
    int hrule;
    float hval;
    int linear;
    int border;
    int half;
    const char* alias;
};

// The encoder's width is 2 samples per console pixel of whatever width the
// frame has, so a widescreen frame keeps its colour carrier resolved. The
// beam's grid (rule 3) follows the picture it is drawn into: a sample per
// destination column (the tube pass reads it about once a pixel, the
// smallest spot spans more than a sample), never coarser than the decoded
// signal and never wider than 8192 samples, the grid it once had at every
// size.
constexpr ChainRow chain[CRT_PASSES] = {
    {0, 1.0f, 0, 1.0f, 0, 0, 1, nullptr},     {0, 2.0f, 0, 1.0f, 0, 1, 1, "CX_Signal"},
    {0, 1.0f, 0, 1.0f, 1, 1, 1, "CX_Decoded"}, {0, 0.25f, 0, 0.5f, 1, 0, 1, nullptr},
    {0, 1.0f, 0, 1.0f, 1, 0, 1, "CX_Glow"},    {3, 1.0f, 0, 2.05f, 1, 0, 1, "CX_Beam"},
    {2, 0.0f, 2, 0.0f, 1, 0, 1, nullptr},      {2, 0.0f, 2, 0.0f, 0, 0, 0, nullptr},
};

// This console's values, applied over the declared defaults every frame.
struct MdParam {
    const char* name;
    float value;
};
constexpr MdParam crt_md_params[] = {
    {"CX_CONSOLE", 2},        {"CX_NORM", 0},           {"CX_CABLE", 1},        {"CX_COMB", 0},
    {"CX_YTRAP", 0.75f},      {"CX_SHARP", 0.35f},      {"CX_SAT", 1.25f},      {"CX_TINT", 0},
    {"CX_DEMOD", 0},          {"CX_BRIGHT", 0},         {"CX_CONTRAST", 1.05f}, {"CX_NOISE", 0},
    {"CX_STEADY", 1},         {"CX_SIG_LO", 0.2f},      {"CX_SIG_HI", 0.44f},   {"CX_HFOCUS", 0.5f},
    {"CX_GAMMA", 2.4f},       {"CX_PERSIST", 0.08f},    {"CX_CONV", 0.4f},      {"CX_MASK_TYPE", 2},
    {"CX_MASK_STR", 0.5f},    {"CX_MASK_TRIADS", 360},  {"CX_WHITE", 8500},     {"CX_PHOS", 0},
    {"CX_CURV_X", 0},         {"CX_CURV_Y", 0},         {"CX_BEND", 0.3f},      {"CX_CORNER", 0},
    {"CX_GLOW", 0.06f},       {"CX_GLOW_SIZE", 0.5f},   {"CX_VIGNETTE", 0.3f},  {"CX_OVERSCAN", 0.05f},
    {"CX_REFLECT", 0.2f},     {"CX_MON_MM", 0},         {"CX_MON_SIZE", 15},    {"CX_MON_PITCH", 0.28f},
    {"CX_MON_SPOT_LO", 0.3f}, {"CX_MON_SPOT_HI", 0.45f}, {"CX_MON_CORNER", 1.4f},
};
static_assert(sizeof crt_md_params / sizeof crt_md_params[0] == 39, "39 built-in values");

// Four vertices {x, y, z, w, u, v} of a 0..1 quad drawn as a triangle strip.
constexpr float quad[24] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1};
// Column-major: maps 0..1 to -1..1.
constexpr float mvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
constexpr float black[4] = {0, 0, 0, 0};

// The frame copy reads the renderer's texture texel by texel.
const char copy_src[] =
    "#version 330\n"
    "#if defined(VERTEX)\n"
    "in vec4 VertexCoord;\n"
    "in vec2 TexCoord;\n"
    "out vec2 vTexCoord;\n"
    "uniform vec2 Scale;\n"
    "void main() {\n"
    "    gl_Position = vec4(VertexCoord.xy * 2.0 - 1.0, 0.0, 1.0);\n"
    "    vTexCoord = TexCoord * Scale;\n"
    "}\n"
    "#elif defined(FRAGMENT)\n"
    "in vec2 vTexCoord;\n"
    "out vec4 FragColor;\n"
    "uniform sampler2D Texture;\n"
    "void main() {\n"
    "    ivec2 size = textureSize(Texture, 0);\n"
    "    ivec2 p = clamp(ivec2(floor(vTexCoord * vec2(size))), ivec2(0), size - 1);\n"
    "    FragColor = vec4(texelFetch(Texture, p, 0).rgb, 1.0);\n"
    "}\n"
    "#endif\n";

enum { UNI_TEXTURE, UNI_ORIG, UNI_MVP, UNI_FRAME, UNI_TEXSIZE, UNI_ORIGSIZE, UNI_OUTSIZE, UNI_COUNT };
const char* const uni_names[UNI_COUNT] = {"Texture",   "OrigTexture",     "MVPMatrix", "FrameCount",
                                          "TextureSize", "OrigTextureSize", "OutputSize"};

enum { OVERRIDES_MAX = 32, VARIANTS = 6 };

// One pass built for one set of parameter values. The values are written
// into the source as constants rather than set as uniforms: the compiler
// then drops every branch a setting turns off, which a software rasteriser
// would otherwise work out at every pixel, taken or not (it masks the
// untaken side instead of jumping past it). A parameter declared some other
// way stays a uniform and is set every frame.
struct PassProgram {
    GLuint program;
    float key[CRT_PARAMS_MAX];
    unsigned used;  // when last used; 0 for an empty slot
    GLint uni[UNI_COUNT];
    GLint param_loc[CRT_PARAMS_MAX];
    GLint alias_loc[CRT_PASSES];
};

struct Crt {
    int state;
    Gl gl;
    // The frame copy's program; it has no parameters.
    GLuint copy_program;
    GLint copy_uni[UNI_COUNT];
    // Which parameters each pass is built with as constants: 1 when the
    // pass's source declares the parameter as a uniform float on a line of
    // its own.
    unsigned char declares[CRT_PASSES][CRT_PARAMS_MAX];
    int declared;  // declares is worked out for the current sources
    PassProgram variants[CRT_PASSES][VARIANTS];
    int current[CRT_PASSES];
    unsigned clock;
    GLuint fbo, vbo, vao;
    GLuint frame_tex;
    int frame_w, frame_h;
    GLuint textures[CRT_PASSES - 1];
    int widths[CRT_PASSES], heights[CRT_PASSES];
    int dst_w, dst_h;
    int sized;
    char names[CRT_PARAMS_MAX][CRT_PARAM_NAME];
    float values[CRT_PARAMS_MAX];
    int count;
    // Declared defaults, parsed once; every frame starts again from them.
    float defaults[CRT_PARAMS_MAX];
    int default_count;
    GLint copy_scale;
    // The driver draws in software (its renderer string says so).
    int software;
};

Crt C;
void* (*lookup_fn)(const char*);
int lookups;
int allocs;
int builds;
const char* const* sources_override;
struct Override {
    char name[CRT_PARAM_NAME];
    float value;
};
Override overrides[OVERRIDES_MAX];
int noverrides;
void (*pass_hook)(int);

const char* const* pass_sources() { return sources_override ? sources_override : crt_pass_src; }

void* gl_lookup(const char* name) {
    lookups++;
    return lookup_fn ? lookup_fn(name) : (void*)SDL_GL_GetProcAddress(name);
}

bool load_gl() {
    void** slot = reinterpret_cast<void**>(&C.gl);
    for (int i = 0; i < GL_FUNCS; i++) {
        slot[i] = gl_lookup(gl_names[i]);
        if (!slot[i]) {
            SDL_Log("crt: no %s", gl_names[i]);
            return false;
        }
    }
    return true;
}

GLuint compile(const char* src, const char* define, GLenum stage) {
    const Gl& g = C.gl;
    // The define goes after the #version line, which must stay first.
    const char* nl = std::strchr(src, '\n');
    const GLint first = nl && nl - src < 64 ? (GLint)(nl - src + 1) : 0;
    const GLchar* parts[3] = {src, define, src + first};
    const GLint lens[3] = {first, (GLint)std::strlen(define), (GLint)std::strlen(src + first)};
    GLuint sh = g.CreateShader(stage);
    if (!sh) return 0;
    g.ShaderSource(sh, 3, parts, lens);
    g.CompileShader(sh);
    GLint ok = 0;
    g.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        GLsizei n = 0;
        g.GetShaderInfoLog(sh, sizeof log, &n, log);
        SDL_Log("crt: shader error: %.*s", (int)n, log);
        g.DeleteShader(sh);
        return 0;
    }
    return sh;
}

GLuint program(const char* src) {
    const Gl& g = C.gl;
    GLuint vs = compile(src, "#define VERTEX\n", GL_VERTEX_SHADER);
    GLuint fs = vs ? compile(src, "#define FRAGMENT\n", GL_FRAGMENT_SHADER) : 0;
    if (!fs) {
        if (vs) g.DeleteShader(vs);
        return 0;
    }
    GLuint p = g.CreateProgram();
    if (!p) {
        g.DeleteShader(vs);
        g.DeleteShader(fs);
        return 0;
    }
    g.AttachShader(p, vs);
    g.AttachShader(p, fs);
    g.BindAttribLocation(p, 0, "VertexCoord");
    g.BindAttribLocation(p, 1, "TexCoord");
    g.LinkProgram(p);
    g.DeleteShader(vs);
    g.DeleteShader(fs);
    GLint ok = 0;
    g.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        GLsizei n = 0;
        g.GetProgramInfoLog(p, sizeof log, &n, log);
        SDL_Log("crt: link error: %.*s", (int)n, log);
        g.DeleteProgram(p);
        return 0;
    }
    return p;
}

// Names longer than the list holds are cut, as "%31s" cuts them when parsed.
void copy_name(char* dst, const char* src) {
    int i = 0;
    for (; i < CRT_PARAM_NAME - 1 && src[i]; i++) dst[i] = src[i];
    dst[i] = 0;
}

int find_param(const char* name) {
    for (int i = 0; i < C.count; i++)
        if (std::strcmp(C.names[i], name) == 0) return i;
    return -1;
}

void set_param(const char* name, float v) {
    const int i = find_param(name);
    if (i >= 0) {
        C.values[i] = v;
    } else if (C.count < CRT_PARAMS_MAX) {
        copy_name(C.names[C.count], name);
        C.values[C.count++] = v;
    }
}

void parse_params() {
    C.count = 0;
    static const char tag[] = "#pragma parameter ";
    const char* const* src = pass_sources();
    for (int k = 0; k < CRT_PASSES; k++) {
        for (const char* p = src[k] ? std::strstr(src[k], tag) : nullptr; p; p = std::strstr(p, tag)) {
            p += sizeof tag - 1;
            char name[CRT_PARAM_NAME];
            if (std::sscanf(p, "%31s", name) != 1) continue;
            const char* q = std::strchr(p, '"');
            const char* eol = std::strchr(p, '\n');
            if (!q || (eol && q > eol)) continue;
            q = std::strchr(q + 1, '"');
            if (!q || (eol && q > eol)) continue;
            float v = 0;
            if (std::sscanf(q + 1, "%f", &v) != 1) continue;
            if (find_param(name) < 0 && C.count < CRT_PARAMS_MAX) {
                copy_name(C.names[C.count], name);
                C.values[C.count++] = v;
            }
        }
    }
    std::memcpy(C.defaults, C.values, sizeof C.values);
    C.default_count = C.count;
}

void tex_params(GLenum filter, GLenum wrap) {
    const Gl& g = C.gl;
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)filter);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)filter);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)wrap);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)wrap);
    if (wrap == GL_CLAMP_TO_BORDER) g.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, black);
}

void cache_locations(int k, PassProgram* v) {
    const Gl& g = C.gl;
    for (int u = 0; u < UNI_COUNT; u++) v->uni[u] = g.GetUniformLocation(v->program, uni_names[u]);
    for (int i = 0; i < CRT_PARAMS_MAX; i++)
        v->param_loc[i] = i < C.count ? g.GetUniformLocation(v->program, C.names[i]) : -1;
    for (int j = 0; j < CRT_PASSES; j++) {
        v->alias_loc[j] = -1;
        if (j >= k || !chain[j].alias) continue;
        char name[64];
        std::snprintf(name, sizeof name, "%sTexture", chain[j].alias);
        v->alias_loc[j] = g.GetUniformLocation(v->program, name);
    }
}

// The parameter a line "uniform float NAME;" declares (leading blanks
// allowed), or -1.
int declared_param(const char* line, const char* eol) {
    while (line < eol && (*line == ' ' || *line == '\t')) line++;
    static const char head[] = "uniform float ";
    const size_t n = sizeof head - 1;
    if ((size_t)(eol - line) <= n || std::strncmp(line, head, n) != 0) return -1;
    const char* name = line + n;
    const char* semi = (const char*)std::memchr(name, ';', (size_t)(eol - name));
    if (!semi || semi - name >= CRT_PARAM_NAME) return -1;
    for (const char* p = semi + 1; p < eol; p++)
        if (*p != ' ' && *p != '\t' && *p != '\r') return -1;
    char buf[CRT_PARAM_NAME];
    std::memcpy(buf, name, (size_t)(semi - name));
    buf[semi - name] = 0;
    return find_param(buf);
}

// Which parameters each pass declares on a line of its own.
void find_declarations() {
    std::memset(C.declares, 0, sizeof C.declares);
    const char* const* src = pass_sources();
    for (int k = 0; k < CRT_PASSES; k++)
        for (const char* line = src[k]; line && *line;) {
            const char* eol = std::strchr(line, '\n');
            if (!eol) eol = line + std::strlen(line);
            const int i = declared_param(line, eol);
            if (i >= 0) C.declares[k][i] = 1;
            line = *eol ? eol + 1 : eol;
        }
}

// Pass k's source with its parameters' uniform declarations turned into
// constants of the current values.
std::string baked_source(int k) {
    const char* src = pass_sources()[k];
    std::string out;
    out.reserve(std::strlen(src) + 1024);
    for (const char* line = src; *line;) {
        const char* eol = std::strchr(line, '\n');
        if (!eol) eol = line + std::strlen(line);
        const int i = declared_param(line, eol);
        if (i >= 0) {
            char decl[96];
            // %.9e keeps every bit of a float and is a float literal in GLSL.
            std::snprintf(decl, sizeof decl, "const float %s = %.9e;", C.names[i], (double)C.values[i]);
            out += decl;
        } else {
            out.append(line, (size_t)(eol - line));
        }
        if (*eol) out += '\n';
        line = *eol ? eol + 1 : eol;
    }
    return out;
}

bool same_key(int k, const float* key) {
    for (int i = 0; i < C.count; i++)
        if (C.declares[k][i] && std::memcmp(&key[i], &C.values[i], sizeof(float)) != 0) return false;
    return true;
}

// Points each pass at a program built for this frame's values, building the
// ones not kept from earlier frames (the least recently used one makes way).
// False when a pass does not build.
bool pick_programs() {
    if (!C.declared) {
        find_declarations();
        C.declared = 1;
    }
    C.clock++;
    for (int k = 0; k < CRT_PASSES; k++) {
        int slot = -1, oldest = 0;
        for (int v = 0; v < VARIANTS; v++) {
            const PassProgram& p = C.variants[k][v];
            if (p.used && same_key(k, p.key)) {
                slot = v;
                break;
            }
            if (C.variants[k][v].used < C.variants[k][oldest].used) oldest = v;
        }
        if (slot < 0) {
            PassProgram& p = C.variants[k][oldest];
            if (p.program) C.gl.DeleteProgram(p.program);
            p = PassProgram{};
            p.program = program(baked_source(k).c_str());
            builds++;
            if (!p.program) {
                SDL_Log("crt: pass %d failed", k);
                return false;
            }
            std::memcpy(p.key, C.values, sizeof p.key);
            cache_locations(k, &p);
            slot = oldest;
        }
        C.variants[k][slot].used = C.clock;
        C.current[k] = slot;
    }
    if (!C.copy_program) {
        C.copy_program = program(copy_src);
        if (!C.copy_program) return false;
        for (int u = 0; u < UNI_COUNT; u++) C.copy_uni[u] = C.gl.GetUniformLocation(C.copy_program, uni_names[u]);
        C.copy_scale = C.gl.GetUniformLocation(C.copy_program, "Scale");
    }
    return true;
}

bool set_up() {
    if (!load_gl()) return false;
    const Gl& g = C.gl;
    const GLubyte* ver = g.GetString(GL_VERSION);
    SDL_Log("crt: OpenGL %s", ver ? (const char*)ver : "?");
    const GLubyte* who = g.GetString(GL_RENDERER);
    C.software = crt_software_renderer_name(who ? (const char*)who : nullptr);
    const char* const* src = pass_sources();
    for (int k = 0; k < CRT_PASSES; k++)
        if (!src[k]) {
            SDL_Log("crt: pass %d failed", k);
            return false;
        }
    g.GenFramebuffers(1, &C.fbo);
    g.GenBuffers(1, &C.vbo);
    g.GenVertexArrays(1, &C.vao);
    GLint old_vao = 0, old_buf = 0;
    g.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &old_vao);
    g.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &old_buf);
    g.BindVertexArray(C.vao);
    g.BindBuffer(GL_ARRAY_BUFFER, C.vbo);
    g.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    g.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 24, (const void*)0);
    g.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 24, (const void*)16);
    g.EnableVertexAttribArray(0);
    g.EnableVertexAttribArray(1);
    g.BindVertexArray((GLuint)old_vao);
    g.BindBuffer(GL_ARRAY_BUFFER, (GLuint)old_buf);
    return true;
}

constexpr int BEAM_MAX = 8192;
int beam_fixed;  // test seam: nonzero, the beam grid's width

// Rule 3 reads the decoded signal's width (decoded) besides the destination.
int rule_size(int rule, float val, int in, int dst, int decoded) {
    int n;
    if (rule == 0) n = (int)((float)in * val + 0.5f);
    else if (rule == 1) n = (int)val;
    else if (rule == 3) n = beam_fixed ? beam_fixed : std::min(BEAM_MAX, std::max(decoded, (int)((float)dst * val + 0.5f)));
    else n = dst;
    return n < 1 ? 1 : n;
}

void size_chain(int w, int h, int dw, int dh) {
    const Gl& g = C.gl;
    if (!C.frame_tex) g.GenTextures(1, &C.frame_tex);
    g.BindTexture(GL_TEXTURE_2D, C.frame_tex);
    g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    tex_params(GL_LINEAR, GL_CLAMP_TO_EDGE);
    C.frame_w = w;
    C.frame_h = h;
    int in_w = w, in_h = h;
    for (int k = 0; k < CRT_PASSES; k++) {
        const ChainRow& r = chain[k];
        const int decoded = k > 2 ? C.widths[2] : in_w;
        C.widths[k] = rule_size(r.wrule, r.wval, in_w, dw, decoded);
        C.heights[k] = rule_size(r.hrule, r.hval, in_h, dh, decoded);
        in_w = C.widths[k];
        in_h = C.heights[k];
        if (k == CRT_PASSES - 1) break;
        if (!C.textures[k]) g.GenTextures(1, &C.textures[k]);
        g.BindTexture(GL_TEXTURE_2D, C.textures[k]);
        if (r.half)
            g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, in_w, in_h, 0, GL_RGBA, GL_HALF_FLOAT, nullptr);
        else
            g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, in_w, in_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        tex_params(GL_LINEAR, GL_CLAMP_TO_EDGE);
    }
    C.dst_w = dw;
    C.dst_h = dh;
    C.sized = 1;
    allocs++;
}

// The renderer's OpenGL state the chain changes, put back after every call.
struct Saved {
    GLint program, draw_fb, read_fb, vao, viewport[4], active, tex[8];
    GLboolean blend, scissor;
};

void save_state(Saved* s) {
    const Gl& g = C.gl;
    g.GetIntegerv(GL_CURRENT_PROGRAM, &s->program);
    g.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s->draw_fb);
    g.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s->read_fb);
    g.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &s->vao);
    g.GetIntegerv(GL_VIEWPORT, s->viewport);
    g.GetIntegerv(GL_ACTIVE_TEXTURE, &s->active);
    for (int u = 0; u < 8; u++) {
        g.ActiveTexture(GL_TEXTURE0 + u);
        g.GetIntegerv(GL_TEXTURE_BINDING_2D, &s->tex[u]);
    }
    s->blend = g.IsEnabled(GL_BLEND);
    s->scissor = g.IsEnabled(GL_SCISSOR_TEST);
}

void restore_state(const Saved* s) {
    const Gl& g = C.gl;
    // Units 2-7 are put back too: the renderer may keep textures there.
    for (int u = 7; u >= 0; u--) {
        g.ActiveTexture(GL_TEXTURE0 + u);
        g.BindTexture(GL_TEXTURE_2D, (GLuint)s->tex[u]);
    }
    g.ActiveTexture((GLenum)s->active);
    g.BindVertexArray((GLuint)s->vao);
    g.BindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)s->draw_fb);
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)s->read_fb);
    g.Viewport(s->viewport[0], s->viewport[1], s->viewport[2], s->viewport[3]);
    g.UseProgram((GLuint)s->program);
    if (s->blend) g.Enable(GL_BLEND);
    if (s->scissor) g.Enable(GL_SCISSOR_TEST);
}

struct TexInfo {
    GLuint name;
    int w, h;
    float sw, sh;
};

bool tex_info(SDL_Texture* t, TexInfo* out) {
    const SDL_PropertiesID p = SDL_GetTextureProperties(t);
    out->name = (GLuint)SDL_GetNumberProperty(p, SDL_PROP_TEXTURE_OPENGL_TEXTURE_NUMBER, 0);
    const Sint64 target = SDL_GetNumberProperty(p, SDL_PROP_TEXTURE_OPENGL_TEXTURE_TARGET_NUMBER, GL_TEXTURE_2D);
    out->sw = SDL_GetFloatProperty(p, SDL_PROP_TEXTURE_OPENGL_TEX_W_FLOAT, 1.0f);
    out->sh = SDL_GetFloatProperty(p, SDL_PROP_TEXTURE_OPENGL_TEX_H_FLOAT, 1.0f);
    float fw = 0, fh = 0;
    SDL_GetTextureSize(t, &fw, &fh);
    out->w = (int)fw;
    out->h = (int)fh;
    // The passes sample 2D textures; a rectangle texture cannot be bound to them.
    return out->name != 0 && target == GL_TEXTURE_2D && out->w > 0 && out->h > 0;
}

bool attach(GLuint tex) {
    const Gl& g = C.gl;
    g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    return g.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void draw_quad() { C.gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4); }

// Runs the copy and the eight passes; false when a target is incomplete.
bool run_chain(const TexInfo& src, const TexInfo& dst, int w, int h, uint32_t frame) {
    const Gl& g = C.gl;
    g.BindFramebuffer(GL_FRAMEBUFFER, C.fbo);
    if (!attach(C.frame_tex)) return true;
    g.Viewport(0, 0, w, h);
    g.UseProgram(C.copy_program);
    g.ActiveTexture(GL_TEXTURE0);
    g.BindTexture(GL_TEXTURE_2D, src.name);
    // The renderer caches this texture's sampling and may not have set it
    // yet (the default minification wants mipmaps, which leaves the texture
    // unreadable): set what the copy needs and put back what was there.
    static const GLenum keys[4] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T};
    GLint was[4];
    for (int i = 0; i < 4; i++) g.GetTexParameteriv(GL_TEXTURE_2D, keys[i], &was[i]);
    tex_params(GL_NEAREST, GL_CLAMP_TO_EDGE);
    g.Uniform1i(C.copy_uni[UNI_TEXTURE], 0);
    g.Uniform2f(C.copy_scale, (float)w * src.sw / (float)src.w, (float)h * src.sh / (float)src.h);
    draw_quad();
    for (int i = 0; i < 4; i++) g.TexParameteri(GL_TEXTURE_2D, keys[i], was[i]);
    if (pass_hook) pass_hook(-1);

    for (int k = 0; k < CRT_PASSES; k++) {
        const ChainRow& r = chain[k];
        const GLuint target = k == CRT_PASSES - 1 ? dst.name : C.textures[k];
        if (!attach(target)) {
            SDL_Log("crt: pass %d target incomplete", k);
            return false;
        }
        g.Viewport(0, 0, C.widths[k], C.heights[k]);
        const PassProgram& pp = C.variants[k][C.current[k]];
        g.UseProgram(pp.program);
        const GLint* uni = pp.uni;
        g.ActiveTexture(GL_TEXTURE0);
        g.BindTexture(GL_TEXTURE_2D, k == 0 ? C.frame_tex : C.textures[k - 1]);
        tex_params(r.linear ? GL_LINEAR : GL_NEAREST, r.border ? GL_CLAMP_TO_BORDER : GL_CLAMP_TO_EDGE);
        g.Uniform1i(uni[UNI_TEXTURE], 0);
        g.ActiveTexture(GL_TEXTURE1);
        g.BindTexture(GL_TEXTURE_2D, C.frame_tex);
        tex_params(GL_NEAREST, GL_CLAMP_TO_EDGE);
        g.Uniform1i(uni[UNI_ORIG], 1);
        int unit = 2;
        for (int j = 0; j < k; j++) {
            if (pp.alias_loc[j] < 0 || unit > 7) continue;
            g.ActiveTexture(GL_TEXTURE0 + (GLenum)unit);
            g.BindTexture(GL_TEXTURE_2D, C.textures[j]);
            tex_params(GL_LINEAR, GL_CLAMP_TO_EDGE);
            g.Uniform1i(pp.alias_loc[j], unit);
            unit++;
        }
        g.ActiveTexture(GL_TEXTURE0);
        g.UniformMatrix4fv(uni[UNI_MVP], 1, GL_FALSE, mvp);
        g.Uniform1i(uni[UNI_FRAME], (GLint)frame);
        if (k == 0)
            g.Uniform2f(uni[UNI_TEXSIZE], (float)w, (float)h);
        else
            g.Uniform2f(uni[UNI_TEXSIZE], (float)C.widths[k - 1], (float)C.heights[k - 1]);
        g.Uniform2f(uni[UNI_ORIGSIZE], (float)w, (float)h);
        g.Uniform2f(uni[UNI_OUTSIZE], (float)C.widths[k], (float)C.heights[k]);
        for (int i = 0; i < C.count; i++)
            if (pp.param_loc[i] >= 0) g.Uniform1f(pp.param_loc[i], C.values[i]);
        draw_quad();
        if (pass_hook) pass_hook(k);
    }
    return true;
}

}  // namespace

int crt_supported(SDL_Renderer* ren) {
    const char* name = ren ? SDL_GetRendererName(ren) : nullptr;
    return name && std::strcmp(name, "opengl") == 0 ? 1 : 0;
}

void crt_collect_params(void) {
    if (C.default_count == 0) parse_params();
    std::memcpy(C.values, C.defaults, sizeof C.values);
    C.count = C.default_count;
}

void crt_frame_params(const CrtSettings* s) {
    crt_collect_params();
    for (const MdParam& p : crt_md_params) set_param(p.name, p.value);
    if (s) {
        set_param("CX_CABLE", (float)s->cable);
        const bool curved = s->curvature != 0;
        set_param("CX_CURV_X", curved ? 0.045f : 0.0f);
        set_param("CX_CURV_Y", curved ? 0.06f : 0.0f);
        set_param("CX_CORNER", curved ? 0.045f : 0.0f);
        if (s->mask >= 0) set_param("CX_MASK_TYPE", (float)s->mask);
    }
    for (int i = 0; i < noverrides; i++) set_param(overrides[i].name, overrides[i].value);
}

int crt_render(SDL_Renderer* ren, SDL_Texture* src, int w, int h, SDL_Texture* dst, const CrtSettings* s,
               uint32_t frame) {
    if (!src || !dst || !crt_supported(ren) || C.state < 0 || w < 1 || h < 1) return 0;
    SDL_FlushRenderer(ren);
    if (C.state == 0) {
        if (!set_up()) {
            C.state = -1;
            return 0;
        }
        C.state = 1;
    }
    TexInfo si{}, di{};
    if (!tex_info(src, &si) || !tex_info(dst, &di)) return 0;
    if (w > si.w) w = si.w;
    if (h > si.h) h = si.h;
    const Gl& g = C.gl;
    Saved saved;
    save_state(&saved);
    g.Disable(GL_BLEND);
    g.Disable(GL_SCISSOR_TEST);
    g.BindVertexArray(C.vao);
    if (!C.sized || w != C.frame_w || h != C.frame_h || di.w != C.dst_w || di.h != C.dst_h)
        size_chain(w, h, di.w, di.h);
    crt_frame_params(s);
    if (!pick_programs()) {
        C.state = -1;
        restore_state(&saved);
        return 0;
    }
    const bool ok = run_chain(si, di, w, h, frame);
    if (ok && std::getenv("SA_CRT_DEBUG")) {
        const GLenum e = g.GetError();
        if (e) SDL_Log("crt: GL error 0x%X", (unsigned)e);
    }
    restore_state(&saved);
    return ok ? 1 : 0;
}

int crt_software_renderer_name(const char* name) {
    if (!name) return 0;
    // Mesa's llvmpipe and softpipe, and the generic "software rasterizer"
    // of other drivers; matched without regard to case.
    static const char* const soft[] = {"llvmpipe", "softpipe", "software rasterizer"};
    char low[256];
    size_t n = 0;
    for (; name[n] && n < sizeof low - 1; n++) low[n] = (char)std::tolower((unsigned char)name[n]);
    low[n] = 0;
    for (const char* s : soft)
        if (std::strstr(low, s)) return 1;
    return 0;
}

int crt_software_gl(void) { return C.state == 1 && C.software ? 1 : 0; }

int crt_present_picture(SDL_Renderer* ren, CrtTarget* t, SDL_Texture* tex, int fb_w, int crt, int curved,
                        uint32_t frame, const SDL_FRect* dst, const char** message) {
    *message = nullptr;
    if (!crt_supported(ren)) {
        if (!t->warned) {
            t->warned = 1;
            *message = CRT_MSG_NEEDS_GL;
        }
        return 0;
    }
    const int ow = (int)dst->w, oh = (int)dst->h;
    const CrtSettings s{crt == 1 ? 1 : crt == 2 ? 2 : 3, curved ? 1 : 0, -1};
    // A chain that failed here fails again: a card that cannot hold a pass's
    // target at this size would cost every pass before it each frame, and
    // its log line with it.
    if (t->refused && t->refused_w == ow && t->refused_h == oh && t->refused_fb_w == fb_w &&
        t->refused_cable == s.cable && t->refused_curved == s.curvature)
        return 0;
    // A chain failed for good makes no target.
    if (C.state >= 0 && ow > 0 && oh > 0 && (!t->tex || t->w != ow || t->h != oh)) {
        if (t->tex) SDL_DestroyTexture(t->tex);
        t->tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, ow, oh);
        t->w = ow;
        t->h = oh;
        if (t->tex) SDL_SetTextureScaleMode(t->tex, SDL_SCALEMODE_NEAREST);
    }
    if (C.state < 0 || !t->tex || !crt_render(ren, tex, fb_w, 224, t->tex, &s, frame)) {
        t->refused = 1;
        t->refused_w = ow;
        t->refused_h = oh;
        t->refused_fb_w = fb_w;
        t->refused_cable = s.cable;
        t->refused_curved = s.curvature;
        // A target the chain could not fill is not kept: at the sizes that
        // fail it can hold a gigabyte.
        if (t->tex) SDL_DestroyTexture(t->tex);
        t->tex = nullptr;
        t->w = t->h = 0;
        if (!t->warned) {
            t->warned = 1;
            *message = CRT_MSG_NO_SHADER;
        }
        return 0;
    }
    t->refused = 0;
    SDL_RenderTexture(ren, t->tex, nullptr, dst);
    if (!t->slow_warned && crt_software_gl()) {
        t->slow_warned = 1;
        *message = CRT_MSG_SLOW;
    }
    return 1;
}

int crt_param_count(void) { return C.count; }
const char* crt_param_name(int i) { return i >= 0 && i < C.count ? C.names[i] : ""; }
float crt_param_at(int i) { return i >= 0 && i < C.count ? C.values[i] : NAN; }
float crt_param(const char* name) {
    const int i = find_param(name);
    return i >= 0 ? C.values[i] : NAN;
}

void crt_set_lookup(void* (*lookup)(const char* name)) {
    lookup_fn = lookup;
    lookups = 0;
}
int crt_lookup_count(void) { return lookups; }
void crt_set_sources(const char* const* sources) {
    // Programs built from the sources being replaced go.
    for (auto& pass : C.variants)
        for (PassProgram& p : pass) {
            if (p.program && C.state == 1) C.gl.DeleteProgram(p.program);
            p = PassProgram{};
        }
    C.declared = 0;
    sources_override = sources;
    C.default_count = 0;
    C.count = 0;
}
void crt_override(const char* name, float value) {
    for (int i = 0; i < noverrides; i++)
        if (std::strcmp(overrides[i].name, name) == 0) {
            overrides[i].value = value;
            return;
        }
    if (noverrides == OVERRIDES_MAX) return;
    copy_name(overrides[noverrides].name, name);
    overrides[noverrides++].value = value;
}
void crt_clear_overrides(void) { noverrides = 0; }
int crt_state(void) { return C.state; }
unsigned crt_pass_texture(int k) {
    if (k < 0 || k >= CRT_PASSES - 1) return 0;
    return C.textures[k];
}
void crt_pass_size(int k, int* w, int* h) {
    *w = k >= 0 && k < CRT_PASSES ? C.widths[k] : 0;
    *h = k >= 0 && k < CRT_PASSES ? C.heights[k] : 0;
}
int crt_alloc_count(void) { return allocs; }
int crt_build_count(void) { return builds; }
void crt_set_pass_hook(void (*hook)(int k)) { pass_hook = hook; }
void crt_set_beam_width(int w) {
    beam_fixed = std::clamp(w, 0, BEAM_MAX);
    C.sized = 0;
}
void crt_forget(void) {
    C = Crt{};
    allocs = 0;
    builds = 0;
}
