/*
 * Parses a vector of tokens into a CIKernelTranslationUnit by recursive descent: a list of
 * function declarations, each holding trees of statements and expressions. Parser keeps a cursor
 * into the tokens, and peek and next never move past the last token. It also keeps a nesting
 * counter that Nest raises for blocks, if statements and recursive expression levels, throwing
 * once it passes kMaxNesting; finish separately caps each expression tree's depth. Expressions
 * descend from conditional through binary (precedence climbing), unary and postfix swizzles to
 * primary. Every fault throws CIKernelSourceError at the offending token's position, and describe
 * supplies readable token names.
 */
#include "coreimage/CIKernelParser.h"

#include <algorithm>
#include <string>

namespace {

using K = CIKernelTokenKind;
using Expr = CIKernelExpr;
using Stmt = CIKernelStmt;

// Identifiers and numbers show their own text. Every other kind indexes the names table by its
// numeric value, so the table must stay in CIKernelTokenKind's order; its three empty slots are
// never read, because the switch handles those kinds.
std::string describe(const CIKernelToken& token)
{
    switch (token.kind) {
    case K::End: return "the end of the text";
    case K::Identifier: return "'" + std::string(token.text) + "'";
    case K::Number: return "the number " + std::string(token.text);
    default: break;
    }
    static const char* const names[] = {
        "", "", "", "'kernel'", "'if'", "'else'", "'return'", "'const'", "'true'", "'false'", "'float'",
        "'vec2'", "'vec3'", "'vec4'", "'bool'", "'sampler'", "'__sample'", "'('", "')'", "'{'", "'}'",
        "','", "';'", "'.'", "'?'", "':'", "'+'", "'-'", "'*'", "'/'", "'!'", "'<'", "'>'", "'<='",
        "'>='", "'=='", "'!='", "'&&'", "'||'", "'='", "'+='", "'-='", "'*='", "'/='",
    };
    return names[static_cast<size_t>(token.kind)];
}

// Sampler and __sample count here, so they can start parameters and declarations, although primary
// accepts only the five value types as constructors.
bool isTypeToken(K kind)
{
    switch (kind) {
    case K::Float: case K::Vec2: case K::Vec3: case K::Vec4: case K::Bool: case K::Sampler: case K::Sample:
        return true;
    default:
        return false;
    }
}

// Callers pass only kinds that isTypeToken accepts; the default therefore covers K::Sample.
CIKernelType typeOf(K kind)
{
    switch (kind) {
    case K::Float: return CIKernelType::Float;
    case K::Vec2: return CIKernelType::Vec2;
    case K::Vec3: return CIKernelType::Vec3;
    case K::Vec4: return CIKernelType::Vec4;
    case K::Bool: return CIKernelType::Bool;
    case K::Sampler: return CIKernelType::Sampler;
    default: return CIKernelType::Sample;
    }
}

CIKernelStmtPtr newStmt(Stmt::Kind kind, CIKernelSourcePos pos)
{
    auto stmt = std::make_unique<Stmt>();
    stmt->kind = kind;
    stmt->pos = pos;
    return stmt;
}

// The exact operator is kept in the statement's assignOp so that compound forms like '+=' stay
// distinct from '='.
bool isAssignOp(K kind)
{
    return kind == K::Assign || kind == K::PlusAssign || kind == K::MinusAssign || kind == K::StarAssign
        || kind == K::SlashAssign;
}

// Words of C-like languages that the kernel language does not have, with what to say about them.
const char* unsupportedStatement(std::string_view word)
{
    if (word == "for" || word == "while" || word == "do")
        return "loops are not supported in kernels";
    if (word == "break" || word == "continue")
        return "'break' and 'continue' are not supported in kernels (there are no loops)";
    if (word == "switch" || word == "case" || word == "default")
        return "'switch' is not supported in kernels; use if/else";
    if (word == "discard")
        return "'discard' is not supported; return a transparent colour instead";
    return nullptr;
}

// Holds only a reference to the tokens, so the vector must outlive the parser; m_at is the read
// cursor and m_nesting the current nesting level.
class Parser {
public:
    explicit Parser(const std::vector<CIKernelToken>& tokens) : m_tokens(tokens) {}

    // One function per iteration until End. A token list holding only End gives an empty unit
    // without error.
    CIKernelTranslationUnit run()
    {
        CIKernelTranslationUnit unit;
        while (peek().kind != K::End)
            unit.functions.push_back(function());
        return unit;
    }

private:
    // Counts one level of nesting for the lifetime of a recursive call.
    class Nest {
    public:
        // The count rises before the check, so the level that would exceed kMaxNesting throws. The
        // destructor restores the count on every exit from the enclosing scope.
        Nest(Parser& parser, const CIKernelToken& at, const char* what) : m_parser(parser)
        {
            if (++m_parser.m_nesting > CIKernelParser::kMaxNesting)
                throw CIKernelSourceError{at.pos, std::string(what) + " nested too deeply (more than "
                                                      + std::to_string(CIKernelParser::kMaxNesting) + " levels)"};
        }
        ~Nest() { --m_parser.m_nesting; }

    private:
        Parser& m_parser;
    };

    // Clamping to size() - 1 relies on parse having rejected an empty vector.
    const CIKernelToken& peek(size_t ahead = 0) const
    {
        size_t i = std::min(m_at + ahead, m_tokens.size() - 1);
        return m_tokens[i];
    }
    // Returns the current token and advances, except at the last token, where repeated calls keep
    // returning that token.
    const CIKernelToken& next() { return m_tokens[m_at < m_tokens.size() - 1 ? m_at++ : m_at]; }
    bool accept(K kind)
    {
        if (peek().kind != kind)
            return false;
        next();
        return true;
    }
    [[noreturn]] void fail(const CIKernelToken& at, const std::string& what) const
    {
        throw CIKernelSourceError{at.pos, what};
    }
    // Returns the consumed token so callers can keep its text and position.
    const CIKernelToken& expect(K kind, const std::string& what)
    {
        if (peek().kind != kind)
            fail(peek(), "expected " + what + ", found " + describe(peek()));
        return next();
    }

    // The context is appended to the message; for example, " for the parameter" gives "expected a
    // type for the parameter, found ';'". An identifier in a type slot is reported as an unknown
    // type instead.
    CIKernelType type(const char* context)
    {
        const CIKernelToken& t = peek();
        if (isTypeToken(t.kind)) {
            next();
            return typeOf(t.kind);
        }
        if (t.kind == K::Identifier)
            fail(t, "unknown type '" + std::string(t.text) + "'" + context);
        fail(t, std::string("expected a type") + context + ", found " + describe(t));
    }

    // Reads an optional 'kernel', a return type, a name, a parenthesised parameter list and a
    // body. The first check gives a broader message than type() would. 'void' arrives as an
    // identifier, so it gets its own message here.
    CIKernelFunctionDecl function()
    {
        CIKernelFunctionDecl fn;
        if (peek().kind != K::Kernel && !isTypeToken(peek().kind) && peek().kind != K::Identifier)
            fail(peek(), "expected a kernel or helper function, found " + describe(peek()));
        fn.isKernel = accept(K::Kernel);
        if (peek().kind == K::Identifier && peek().text == "void")
            fail(peek(), "a function must return a value (float, vec2, vec3, vec4 or bool)");
        fn.returnType = type(" for the function's result");
        const CIKernelToken& name = expect(K::Identifier, "the function's name");
        fn.name = std::string(name.text);
        fn.pos = name.pos;
        expect(K::LeftParen, "'(' after the function's name");
        if (peek().kind != K::RightParen) {
            do {
                // The const keyword is dropped, and no flag is kept on the parameter.
                if (peek().kind == K::Const)
                    next(); // a const parameter is a parameter like any other
                CIKernelParamDecl param;
                param.type = type(" for the parameter");
                const CIKernelToken& pname = expect(K::Identifier, "the parameter's name");
                param.name = std::string(pname.text);
                param.pos = pname.pos;
                fn.params.push_back(std::move(param));
            } while (accept(K::Comma));
        }
        expect(K::RightParen, "')' after the parameters");
        if (peek().kind == K::Semicolon)
            fail(peek(), "function declarations without a body are not needed; define the function instead");
        const CIKernelToken& open = expect(K::LeftBrace, "'{' to start the function's body");
        fn.body = block(open);
        // The token just before the cursor is the '}' that block consumed.
        fn.closePos = m_tokens[m_at - 1].pos;
        return fn;
    }

    // After the opening brace.
    CIKernelStmtPtr block(const CIKernelToken& open)
    {
        // Counting the block here bounds nesting of brace pairs such as '{{{...}}}'.
        Nest nest(*this, open, "blocks are");
        auto stmt = newStmt(Stmt::Kind::Block, open.pos);
        while (peek().kind != K::RightBrace) {
            if (peek().kind == K::End)
                fail(peek(), "expected '}' to close the block opened at line " + std::to_string(open.pos.line)
                                 + ", column " + std::to_string(open.pos.column));
            stmt->body.push_back(statement());
        }
        // Consumes the closing '}'.
        next();
        return stmt;
    }

    // Chooses the statement form from its first token, and for declarations also from the token
    // after it. Anything unclaimed is parsed as an expression, which becomes an assignment if an
    // assignment operator follows.
    CIKernelStmtPtr statement()
    {
        const CIKernelToken& t = peek();
        switch (t.kind) {
        case K::LeftBrace:
            next();
            return block(t);
        case K::Semicolon:
            next();
            return newStmt(Stmt::Kind::Empty, t.pos);
        case K::If: {
            // Counted because an else-if chain recurses through statement without passing through
            // a block.
            Nest nest(*this, t, "statements are");
            next();
            auto stmt = newStmt(Stmt::Kind::If, t.pos);
            expect(K::LeftParen, "'(' after 'if'");
            stmt->value = expression();
            expect(K::RightParen, "')' after the condition");
            stmt->body.push_back(statement());
            // body[1] is null when there is no else. A dangling else binds to the nearest if,
            // because the inner statement call accepts it first.
            stmt->body.push_back(accept(K::Else) ? statement() : nullptr);
            return stmt;
        }
        case K::Else:
            fail(t, "'else' without a matching 'if'");
        case K::Return: {
            next();
            auto stmt = newStmt(Stmt::Kind::Return, t.pos);
            // A bare 'return;' leaves value null here.
            if (peek().kind != K::Semicolon)
                stmt->value = expression();
            expect(K::Semicolon, "';' after the return statement");
            return stmt;
        }
        case K::Const:
            return declaration();
        case K::Identifier:
            // Checked before anything else, so 'for (...)' gets the loop message rather than an
            // expression error.
            if (const char* why = unsupportedStatement(t.text))
                fail(t, why);
            // Two identifiers in a row, as in 'color c', can only be a declaration with a type the
            // language lacks.
            if (peek(1).kind == K::Identifier)
                fail(t, "unknown type '" + std::string(t.text) + "'");
            break;
        default:
            // A type token followed by '(' is not a declaration; it falls through and is parsed as
            // a constructor expression, such as 'vec4(1.0);'.
            if (isTypeToken(t.kind) && peek(1).kind == K::Identifier)
                return declaration();
            break;
        }

        // Assignment is a statement, not an expression. In 'a = b = c', value parses only 'b', and
        // the expect then reports "expected ';' after the assignment, found '='".
        auto expr = expression();
        if (isAssignOp(peek().kind)) {
            const CIKernelToken& op = next();
            if (!isAssignable(*expr))
                fail(op, "the left side of '" + describe(op).substr(1, describe(op).size() - 2)
                             + "' must be a variable or a swizzle of one");
            auto stmt = newStmt(Stmt::Kind::Assignment, op.pos);
            stmt->assignOp = op.kind;
            stmt->target = std::move(expr);
            stmt->value = expression();
            expect(K::Semicolon, "';' after the assignment");
            return stmt;
        }
        auto stmt = newStmt(Stmt::Kind::Expression, t.pos);
        stmt->value = std::move(expr);
        expect(K::Semicolon, "';' after the expression");
        return stmt;
    }

    // Walks down the swizzle chain, so 'c.rgb.x' is accepted but '(a + b).x' and 'f(x).y' are not.
    static bool isAssignable(const Expr& e)
    {
        const Expr* at = &e;
        while (at->kind == Expr::Kind::Swizzle)
            at = at->operands[0].get();
        return at->kind == Expr::Kind::Identifier;
    }

    // One type is shared by several comma-separated names, each with an optional initializer, as
    // in 'float a = 1.0, b;'.
    CIKernelStmtPtr declaration()
    {
        const CIKernelToken& first = peek();
        auto stmt = newStmt(Stmt::Kind::Declaration, first.pos);
        stmt->isConst = accept(K::Const);
        stmt->type = type(" for the declaration");
        do {
            const CIKernelToken& name = expect(K::Identifier, "a variable name");
            Stmt::Declarator d{std::string(name.text), name.pos, nullptr};
            if (accept(K::Assign))
                d.initializer = expression();
            stmt->declarators.push_back(std::move(d));
        } while (accept(K::Comma));
        expect(K::Semicolon, "';' after the declaration");
        return stmt;
    }

    // Leaves start at the token itself; binary, conditional and swizzle nodes later move start
    // back to their leftmost operand.
    CIKernelExprPtr make(Expr::Kind kind, const CIKernelToken& at)
    {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->pos = at.pos;
        e->start = at.pos;
        return e;
    }

    // Sets the node's depth from its operands, refusing trees deeper than the limit.
    CIKernelExprPtr finish(CIKernelExprPtr e)
    {
        int depth = 0;
        for (const auto& op : e->operands)
            depth = std::max(depth, op->depth);
        e->depth = depth + 1;
        if (e->depth > CIKernelParser::kMaxExpressionDepth)
            throw CIKernelSourceError{e->pos, "the expression is too deeply nested (more than "
                                                  + std::to_string(CIKernelParser::kMaxExpressionDepth)
                                                  + " levels of operators)"};
        return e;
    }

    CIKernelExprPtr expression()
    {
        // Entered for every parenthesised group, call argument and conditional branch, so each of
        // those counts one nesting level.
        Nest nest(*this, peek(), "expressions are");
        return conditional();
    }

    // Both branches recurse through expression, so 'a ? b : c ? d : e' groups as 'a ? b : (c ? d :
    // e)'. The condition is parsed by binary(0), so a conditional inside a condition needs
    // parentheses.
    CIKernelExprPtr conditional()
    {
        auto cond = binary(0);
        if (peek().kind != K::Question)
            return cond;
        const CIKernelToken& q = next();
        auto e = make(Expr::Kind::Conditional, q);
        e->start = cond->start;
        e->operands.push_back(std::move(cond));
        e->operands.push_back(expression());
        expect(K::Colon, "':' in the conditional expression");
        e->operands.push_back(expression());
        return finish(std::move(e));
    }

    // Zero marks a token that is not a binary operator; since minPrec is never negative, it always
    // ends binary's loop.
    static int precedence(K kind)
    {
        switch (kind) {
        case K::OrOr: return 1;
        case K::AndAnd: return 2;
        case K::EqualEqual: case K::NotEqual: return 3;
        case K::Less: case K::Greater: case K::LessEqual: case K::GreaterEqual: return 4;
        case K::Plus: case K::Minus: return 5;
        case K::Star: case K::Slash: return 6;
        default: return 0;
        }
    }

    // Operators of precedence above `minPrec`, left to right (precedence climbing; no recursion
    // per operator of one level, so long sums do not deepen the stack).
    CIKernelExprPtr binary(int minPrec)
    {
        auto left = unary();
        for (;;) {
            int prec = precedence(peek().kind);
            if (prec <= minPrec)
                return left;
            const CIKernelToken& op = next();
            auto right = prec == 6 ? unary() : binaryAbove(prec);
            auto e = make(Expr::Kind::Binary, op);
            e->op = op.kind;
            e->start = left->start;
            e->operands.push_back(std::move(left));
            e->operands.push_back(std::move(right));
            left = finish(std::move(e));
        }
    }

    CIKernelExprPtr binaryAbove(int prec)
    {
        // Each climb to a higher precedence level counts a nesting level, bounding chains like 'a
        // || b && c == d'.
        Nest nest(*this, peek(), "expressions are");
        return binary(prec);
    }

    CIKernelExprPtr unary()
    {
        const CIKernelToken& t = peek();
        // Prefix operators recurse, so '- -x' and '!!b' nest. Since unary calls postfix, '-v.x'
        // means -(v.x).
        if (t.kind == K::Minus || t.kind == K::Plus || t.kind == K::Bang) {
            Nest nest(*this, t, "expressions are");
            next();
            auto e = make(Expr::Kind::Unary, t);
            e->op = t.kind;
            e->operands.push_back(unary());
            return finish(std::move(e));
        }
        return postfix();
    }

    CIKernelExprPtr postfix()
    {
        auto e = primary();
        // The component letters are stored unchecked as the node's name; chains like 'v.xy.x'
        // build one node per dot.
        while (peek().kind == K::Dot) {
            const CIKernelToken& dot = next();
            const CIKernelToken& field = expect(K::Identifier, "component letters after '.'");
            auto s = make(Expr::Kind::Swizzle, dot);
            s->start = e->start;
            s->name = std::string(field.text);
            s->operands.push_back(std::move(e));
            e = finish(std::move(s));
        }
        return e;
    }

    // An empty list gives a call with no operands. A trailing comma, as in 'f(a,)', fails in
    // primary at the ')'.
    void arguments(Expr& call)
    {
        expect(K::LeftParen, "'('");
        if (peek().kind != K::RightParen) {
            do
                call.operands.push_back(expression());
            while (accept(K::Comma));
        }
        expect(K::RightParen, "')' to close the call of '" + call.name + "'");
    }

    CIKernelExprPtr primary()
    {
        const CIKernelToken& t = peek();
        switch (t.kind) {
        case K::Number: {
            next();
            auto e = make(Expr::Kind::Number, t);
            e->number = t.number;
            return e;
        }
        case K::True:
        case K::False: {
            next();
            auto e = make(Expr::Kind::Boolean, t);
            e->boolean = t.kind == K::True;
            return e;
        }
        case K::Identifier: {
            next();
            // An identifier directly followed by '(' is a call; otherwise it is a variable
            // reference.
            if (peek().kind == K::LeftParen) {
                auto e = make(Expr::Kind::Call, t);
                e->name = std::string(t.text);
                arguments(*e);
                return finish(std::move(e));
            }
            auto e = make(Expr::Kind::Identifier, t);
            e->name = std::string(t.text);
            return e;
        }
        case K::Float: case K::Vec2: case K::Vec3: case K::Vec4: case K::Bool: {
            next();
            if (peek().kind != K::LeftParen)
                fail(peek(), "expected '(' after " + describe(t) + " (a constructor)");
            auto e = make(Expr::Kind::Call, t);
            // A constructor becomes a Call named by the type's text, so 'vec4(...)' has the same
            // shape as a call of a helper function named 'vec4'.
            e->name = CIKernelTypeName(typeOf(t.kind));
            arguments(*e);
            return finish(std::move(e));
        }
        case K::LeftParen: {
            next();
            auto e = expression();
            expect(K::RightParen, "')'");
            // Parentheses add no node; only start moves to the '(' position.
            e->start = t.pos;
            return e;
        }
        default:
            fail(t, "expected an expression, found " + describe(t));
        }
    }

    const std::vector<CIKernelToken>& m_tokens;
    size_t m_at = 0;
    int m_nesting = 0;
};

} // namespace

// "?" covers values outside the enumerators.
const char* CIKernelTypeName(CIKernelType type)
{
    switch (type) {
    case CIKernelType::Float: return "float";
    case CIKernelType::Vec2: return "vec2";
    case CIKernelType::Vec3: return "vec3";
    case CIKernelType::Vec4: return "vec4";
    case CIKernelType::Bool: return "bool";
    case CIKernelType::Sampler: return "sampler";
    case CIKernelType::Sample: return "__sample";
    }
    return "?";
}

// The number of scalar components: __sample has four, like vec4, and sampler has none.
int CIKernelTypeWidth(CIKernelType type)
{
    switch (type) {
    case CIKernelType::Float: case CIKernelType::Bool: return 1;
    case CIKernelType::Vec2: return 2;
    case CIKernelType::Vec3: return 3;
    case CIKernelType::Vec4: case CIKernelType::Sample: return 4;
    case CIKernelType::Sampler: return 0;
    }
    return 0;
}

CIKernelTranslationUnit CIKernelParser::parse(const std::vector<CIKernelToken>& tokens)
{
    // The parser's clamping indexes size() - 1, so an empty vector is refused before a Parser is
    // built; the error carries a default-constructed position.
    if (tokens.empty())
        throw CIKernelSourceError{{}, "expected a kernel function"};
    return Parser(tokens).run();
}
