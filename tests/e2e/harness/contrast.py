"""How well text stands out from its background, by the WCAG 2 measures."""


def relative_luminance(rgb):
    """WCAG 2 relative luminance of an sRGB colour with 8-bit channels."""
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = map(linear, rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast_ratio(first, second):
    """WCAG 2 contrast ratio of two colours, from 1 to 21."""
    lighter, darker = sorted((relative_luminance(first), relative_luminance(second)),
                             reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


def text_contrast(colours):
    """(background, text, ratio) for a rectangle showing text: the background
    is its most common colour, the text the colour standing out most from it."""
    background = colours.most_common(1)[0][0]
    text = max(colours, key=lambda colour: contrast_ratio(colour, background))
    return background, text, contrast_ratio(text, background)
